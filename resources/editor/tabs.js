// The tab strip of the panels; later panels fill their own tab.

const kTabs = [
  ["amp", "Amp"],
  ["effects", "Effects"],
  ["cabinet", "Cabinet"],
  ["chain", "Chain"],
  ["library", "Library"],
  ["tuner", "Tuner"],
  ["presets", "Presets"],
  ["midi", "MIDI"],
  ["tone3000", "TONE3000"],
  ["settings", "Settings"],
];

export function selectTab(id) {
  for (const button of document.querySelectorAll("#tabs button"))
    button.setAttribute("aria-selected", String(button.dataset.tab === id));
  for (const panel of document.querySelectorAll(".panel")) panel.classList.toggle("active", panel.id === `panel-${id}`);
}

export function setUpTabs() {
  const strip = document.getElementById("tabs");
  const panels = document.getElementById("panels");
  for (const [id, title] of kTabs) {
    const button = document.createElement("button");
    button.type = "button";
    button.role = "tab";
    button.dataset.tab = id;
    button.textContent = title;
    button.addEventListener("click", () => selectTab(id));
    strip.append(button);

    const panel = document.createElement("section");
    panel.className = "panel";
    panel.id = `panel-${id}`;
    panel.setAttribute("role", "tabpanel");
    const heading = document.createElement("h2");
    heading.textContent = title;
    panel.append(heading);
    panels.append(panel);
  }
  selectTab(kTabs[0][0]);
}

export const tabIds = kTabs.map(([id]) => id);
