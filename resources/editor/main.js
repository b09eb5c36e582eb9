import { call, showNote } from "./native.js";
import { setUpIoControls } from "./io_controls.js";
import { setUpTabs } from "./tabs.js";

const kDesignWidth = 1340;
const kDesignHeight = 640;

// The design size shown whole in whatever window the page gets.
function fitToWindow() {
  const app = document.getElementById("app");
  const scale = Math.min(window.innerWidth / kDesignWidth, window.innerHeight / kDesignHeight);
  app.style.transform = scale > 0 && Math.abs(scale - 1) > 1e-3 ? `scale(${scale})` : "";
}

async function start() {
  fitToWindow();
  window.addEventListener("resize", fitToWindow);
  setUpTabs();
  try {
    document.getElementById("version").textContent = await call("getPluginVersion");
    await setUpIoControls();
  } catch (error) {
    showNote(String(error.message || error));
  }
}

start();
