/*
 * Shows the editor page and keeps window size, page zoom and stored settings in step. A wanted
 * scale becomes a pixel size, goes to the host through resizeView and comes back through onSize,
 * which sets the zoom, the child window and the view's rectangle. A valid size that the view did
 * not ask for turns into a fixed scale. Flags mark a request in progress, so the host's answer to
 * it is not taken for the user's resizing. The size registry, keyed by the controller, receives
 * the settings as they change.
 */
#include "plugin/editor/editor_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/display.h"
#include "plugin/controller/interfaces/editor_services.h"
#include "plugin/controller/ui_size_registry.h"
#include "plugin/core/data_folders.h"
#include "plugin/editor/ui_size_display.h"
#include "plugin/editor/ui_size_scales.h"
#include "plugin/tone3000/tone3000_browser.h"

namespace OlvarenVesh {

using namespace Steinberg;

namespace {

constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 4.0;
// A host's answer within this many pixels of the view's own request is its
// rounding, not the user resizing.
constexpr int kEchoPixels = 2;

}  // namespace

VeshEditorView::VeshEditorView(EditorServices* services, std::string title,
                               std::vector<vstwebview::Bindings*> bindings, const UiSize::Settings& settings,
                               double autoScale, int workWidth, int workHeight)
    : WebviewPluginView(services->editController(), std::move(bindings), ViewRect(), std::move(title),
                        pathToUtf8(resourcesDir())),
      key_(services->windowOwner()), settings_(UiSize::normalize(settings)), autoScale_(UiSize::roundAutoScale(autoScale)),
      workWidth_(workWidth), workHeight_(workHeight) {
    // Done in the body because effectiveScale reads the members initialized above. There is no
    // host frame yet, so the size is set directly.
    const UiSize::PixelSize size = UiSize::sizeForScale(effectiveScale());
    setRect(ViewRect(0, 0, size.width, size.height));
    applyScale(UiSize::zoomForSize(size.width, size.height));
}

VeshEditorView::~VeshEditorView() {
    // Repeats the detach of removedFromParent for a view that is destroyed without that call.
    UiSize::registry().detachView(key_, this);
}

// A fixed scale saved for the present layout is used even if it exceeds the work area; one saved
// for another base width, and the automatic scale, are capped to fit. An automatic 1.5 with a fit
// of 1.2 gives 1.2.
double VeshEditorView::effectiveScale() const {
    const double fit = UiSize::workAreaFitScale(workWidth_, workHeight_);
    if (settings_.mode == UiSize::kFixedMode) {
        const double f = UiSize::roundFixedScale(settings_.scale);
        return settings_.base == UiSize::kBaseWidth ? f : std::min(f, fit);
    }
    return std::min(UiSize::roundAutoScale(autoScale_), fit);
}

bool VeshEditorView::resizeToScale(double scale) {
    // The host may call back into the view during resizeView. A nested request is only noted and
    // reported as accepted; the outer call then compares the size with the effective scale again.
    if (resizing_) {
        resizePending_ = true;
        return true;
    }
    const UiSize::PixelSize size = UiSize::sizeForScale(scale);
    if (getFrame() && (size.width != rect.getWidth() || size.height != rect.getHeight())) {
        // checkSizeConstraint measures against this scale while the request runs, because
        // currentScale_ still holds the old one.
        targetScale_ = scale;
        resizing_ = true;
        resizeEchoed_ = false;
        ViewRect wanted(0, 0, size.width, size.height);
        const tresult answer = getFrame()->resizeView(this, &wanted);
        // When the host accepts without calling onSize, the view applies the size itself.
        // resizing_ is still set, so this does not switch to fixed mode.
        if (answer == kResultOk && !resizeEchoed_) {
            ViewRect applied(0, 0, size.width, size.height);
            onSize(&applied);
        }
        resizing_ = false;
        if (resizePending_) {
            resizePending_ = false;
            const UiSize::PixelSize now = UiSize::sizeForScale(effectiveScale());
            // resizing_ is already false, so this call makes a real request instead of being noted
            // again.
            if (now.width != rect.getWidth() || now.height != rect.getHeight()) resizeToScale(effectiveScale());
        }
        return answer == kResultOk;
    }
    setRect(ViewRect(0, 0, size.width, size.height));
    applyScale(UiSize::zoomForSize(size.width, size.height));
    storeUiSettings();
    return true;
}

void VeshEditorView::storeUiSettings() {
    UiSize::registry().store(key_, currentSettings());
}

UiSize::Settings VeshEditorView::currentSettings() const {
    UiSize::Settings s = settings_;
    // In auto mode the scale on show is reported, while settings_.scale itself stays untouched.
    if (s.mode != UiSize::kFixedMode) s.scale = currentScale_;
    return s;
}

void VeshEditorView::refreshWorkArea() {
    // Before attachment there is no window to locate, so the work area given to the constructor
    // stays in use.
    if (!getSystemWindow()) return;
    UiSize::monitorWorkArea(vesh::platform::displayServices().monitorOfWindow(getSystemWindow()), workWidth_,
                            workHeight_);
}

void VeshEditorView::applyScale(double scale) {
    currentScale_ = scale;
    setZoomFactor(scale);
}

void VeshEditorView::resizeChildWindow(int width, int height) {
    if (!getSystemWindow()) return;
    vesh::platform::displayServices().resizeChildWindow(getSystemWindow(), "webview", width, height);
}

bool VeshEditorView::useAutoScale() {
    refreshWorkArea();
    // The mode has to change before effectiveScale is asked, since that reads it; the copy undoes
    // the change if the host refuses the size.
    const UiSize::Settings before = settings_;
    settings_.mode = UiSize::kAutoMode;
    if (resizeToScale(effectiveScale())) {
        storeUiSettings();
        return true;
    }
    settings_ = before;
    return false;
}

bool VeshEditorView::useFixedScale(double scale) {
    // Clamping would let a NaN through, so it is refused first.
    if (!std::isfinite(scale) || scale <= 0.0) return false;
    refreshWorkArea();
    const UiSize::Settings before = settings_;
    settings_.mode = UiSize::kFixedMode;
    settings_.scale = UiSize::roundFixedScale(std::clamp(scale, UiSize::kMinScale, 2.0));
    // Marks the scale as chosen for the present layout, which exempts it from the cap to the work
    // area.
    settings_.base = UiSize::kBaseWidth;
    if (resizeToScale(effectiveScale())) {
        storeUiSettings();
        return true;
    }
    settings_ = before;
    return false;
}

UiSize::ViewState VeshEditorView::viewState() const {
    return {currentSettings(), currentScale_, autoScale_, UiSize::workAreaFitScale(workWidth_, workHeight_)};
}

void VeshEditorView::attachedToParent() {
    applyScale(currentScale_);
    WebviewPluginView::attachedToParent();
    UiSize::registry().attachView(key_, this);
    // The window's own DPI replaces the estimate made before attachment, unless the host has
    // already given a factor. A DPI of 0 leaves the estimate in place.
    if (getSystemWindow() && !hostScaleSet_) {
        const double dpi = vesh::platform::displayServices().windowDpi(getSystemWindow());
        if (dpi != 0.0) autoScale_ = UiSize::autoScaleFromDpi(dpi);
    }
    refreshWorkArea();
    resizeToScale(effectiveScale());
    if (settings_.mode == UiSize::kFixedMode && settings_.base != UiSize::kBaseWidth) {
        // A scale saved for the older 1040-pixel layout becomes, once, the
        // scale at which this layout is actually shown.
        settings_.scale = UiSize::roundFixedScale(currentScale_);
        settings_.base = UiSize::kBaseWidth;
        storeUiSettings();
    }
}

void VeshEditorView::removedFromParent() {
    tone3000::closeBrowser(key_);
    UiSize::registry().detachView(key_, this);
    const UiSize::Settings final = currentSettings();
    UiSize::registry().store(key_, final);
    // This class writes the machine-wide copy only on removal; the many sizes of a drag go just to
    // the registry.
    veshWriteMachineUiSettings(final);
    WebviewPluginView::removedFromParent();
}

tresult PLUGIN_API VeshEditorView::onSize(ViewRect* newSize) {
    if (!newSize) return kInvalidArgument;
    const int w = newSize->getWidth();
    const int h = newSize->getHeight();
    const bool valid = w > 0 && h > 0;
    // With the view 1000 pixels wide and its height unchanged, an answer of 1002 is an echo and
    // 1003 is a resize by the user. An empty size counts as an echo too, so it can neither change
    // the mode nor the zoom.
    const bool echo = resizing_ || !valid ||
                      (std::abs(w - rect.getWidth()) <= kEchoPixels && std::abs(h - rect.getHeight()) <= kEchoPixels);
    if (echo && resizing_) resizeEchoed_ = true;
    // The smaller ratio wins so the whole design fits: 1.5 times the base width with 1.2 times the
    // base height gives 1.2.
    const double z = valid ? std::clamp(std::min(w / static_cast<double>(UiSize::kBaseWidth),
                                                 h / static_cast<double>(UiSize::kBaseHeight)),
                                        kMinZoom, kMaxZoom)
                           : currentScale_;
    // The page shrinks before its window does and grows after it, so it is
    // never larger than the window.
    if (z < currentScale_) applyScale(z);
    resizeChildWindow(w, h);
    if (z > currentScale_) applyScale(z);
    // The base class records the new rectangle, so the echo test above has to run before this.
    CPluginView::onSize(newSize);
    if (!echo) {
        settings_.mode = UiSize::kFixedMode;
        settings_.scale = UiSize::roundFixedScale(z);
        settings_.base = UiSize::kBaseWidth;
    }
    storeUiSettings();
    return kResultOk;
}

tresult PLUGIN_API VeshEditorView::checkSizeConstraint(ViewRect* proposed) {
    if (!proposed) return kInvalidArgument;
    double s = targetScale_;
    if (!resizing_) {
        refreshWorkArea();
        s = currentScale_;
    }
    const double upper = UiSize::maxScaleFor(s, workWidth_, workHeight_);
    const UiSize::PixelSize size = UiSize::constrainSize(proposed->getWidth(), proposed->getHeight(), s, upper);
    // Only the right and bottom edges move; the proposed top left corner is kept.
    proposed->right = proposed->left + size.width;
    proposed->bottom = proposed->top + size.height;
    return kResultOk;
}

tresult PLUGIN_API VeshEditorView::setContentScaleFactor(ScaleFactor factor) {
    // Written as a negation so that NaN is refused as well.
    if (!(factor > 0.0f)) return kResultFalse;
    hostScaleSet_ = true;
    autoScale_ = UiSize::roundAutoScale(factor);
    refreshWorkArea();
    // In fixed mode the factor is only remembered, ready for a later switch to auto.
    if (settings_.mode != UiSize::kFixedMode) resizeToScale(effectiveScale());
    return kResultOk;
}

IPlugView* createEditorView(EditorServices* services, const std::string& title,
                            std::vector<vstwebview::Bindings*> bindings) {
    // The view has no window yet, so the cursor's monitor stands in until attachedToParent finds
    // the real one.
    const vesh::platform::Monitor monitor = vesh::platform::displayServices().cursorMonitor();
    const double autoScale = UiSize::autoScaleForMonitor(monitor);
    int workWidth = 0;
    int workHeight = 0;
    UiSize::monitorWorkArea(monitor, workWidth, workHeight);
    const UiSize::Settings settings = UiSize::settingsFor(services->windowOwner());
    auto* view = new (std::nothrow)
        VeshEditorView(services, title, std::move(bindings), settings, autoScale, workWidth, workHeight);
    return view ? static_cast<IPlugView*>(static_cast<vstwebview::WebviewPluginView*>(view)) : nullptr;
}

}  // namespace OlvarenVesh
