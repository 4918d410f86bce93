# The web views of the main window and the pointer ring, the command bridge over web messages and
# the page files served from the program.
