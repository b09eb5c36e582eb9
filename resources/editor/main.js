import { call, showNote } from "./native.js";
import { setUpIoControls } from "./io_controls.js";
import { setUpTabs } from "./tabs.js";
import { setUpUiSizeControl } from "./ui_size_control.js";
import { setUpUserIrSlots } from "./user_ir_slots.js";
import { setUpChainPanel } from "./chain_panel.js";
import { setUpLibraryBrowser } from "./library_browser.js";
import { installParameterListener } from "./param_edit.js";
import { setUpAmpPanel } from "./amp_panel.js";
import { setUpEffectsPanel } from "./effects_panel.js";
import { setUpCabSelectors } from "./cab_selectors.js";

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
    await setUpUiSizeControl();
    installParameterListener();
  } catch (error) {
    showNote(String(error.message || error));
  }
  // One panel that fails to start leaves the others working.
  for (const setUp of [setUpAmpPanel, setUpEffectsPanel, setUpCabSelectors, setUpUserIrSlots, setUpChainPanel,
    setUpLibraryBrowser]) {
    try {
      await setUp();
    } catch (error) {
      showNote(String(error.message || error));
    }
  }
}

start();
