// The ring's pulse: window.flash starts it again from the beginning at every call.
"use strict";

window.flash = () => {
  const ring = document.getElementById("ring");
  ring.classList.remove("flash");
  void ring.offsetWidth; // a layout in between, so the animation starts anew
  ring.classList.add("flash");
};
