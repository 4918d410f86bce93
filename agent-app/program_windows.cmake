# The Windows program orvanta-agent.exe: its start-up, window, tray, resources and the folder that
# the install step makes, with a zip of it.
