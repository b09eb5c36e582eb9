// The page's one entry: builds the tab strip, then sets every panel up. One
// panel that fails to start leaves the others working.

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
import { setUpUpdateBanner } from "./update_banner.js";
import { setUpCaptureLevels } from "./capture_levels.js";
import { setUpKeyForwarding } from "./key_forwarding.js";
import { setUpMidiPanel } from "./midi_panel.js";
import { setUpPresets } from "./presets_panel.js";
import { setUpTone3000Panel } from "./tone3000_panel.js";
import { setUpTunerPanel } from "./tuner_panel.js";

const kDesignWidth = 1340;
const kDesignHeight = 640;

// The design size shown whole in whatever window the page gets.
function fitToWindow() {
  const app = document.getElementById("app");
  const scale = Math.min(window.innerWidth / kDesignWidth, window.innerHeight / kDesignHeight);
  app.style.transform = scale > 0 && Math.abs(scale - 1) > 1e-3 ? `scale(${scale})` : "";
}

const reportFailure = (error) => showNote(String((error && error.message) || error));

async function start() {
  fitToWindow();
  window.addEventListener("resize", fitToWindow);
  installParameterListener();
  setUpTabs();
  setUpKeyForwarding();
  // These ask the plug-in for little and run side by side with the rest.
  for (const setUp of [setUpUpdateBanner, setUpTunerPanel, setUpPresets, setUpMidiPanel, setUpCaptureLevels,
    setUpTone3000Panel])
    Promise.resolve().then(setUp).catch(reportFailure);
  try {
    document.getElementById("version").textContent = await call("getPluginVersion");
    await setUpIoControls();
    await setUpUiSizeControl();
  } catch (error) {
    reportFailure(error);
  }
  // Side by side: a panel that asks for much does not hold the others back.
  await Promise.all([setUpAmpPanel, setUpEffectsPanel, setUpCabSelectors, setUpUserIrSlots, setUpChainPanel,
    setUpLibraryBrowser].map((setUp) => Promise.resolve().then(setUp).catch(reportFailure)));
  document.getElementById("app").dataset.ready = "true";
}

start();
