/*
 * Answers the page's parameter, unit and message calls from one edit controller and pushes
 * parameter changes back. Bind() installs a closure for each name, and all of them lead into
 * call(), which checks arguments before passing them on and reports a bad one as null or false.
 * subscribe() makes this object a dependent of a parameter; a change then runs through update()
 * and notifyChange() into a script for the bound web views. Subscriptions and web views are
 * tracked apart, so subscriptions survive the loss of a page.
 */
#include "plugin/bindings/kit/webview_controller_bindings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sdk/vst3/helpers/edit_controller.h"
#include "sdk/vst3/helpers/string_convert.h"
#include "sdk/vst3/vst/unit_info.h"

namespace vstwebview {

using namespace Steinberg;
using namespace Steinberg::Vst;
using nlohmann::json;

namespace {

std::string utf8Field(const String128 field) {
    return StringConvert::toUtf8(field, 128);
}

// A normalised value argument: a finite JSON number in 0..1.
std::optional<double> normalizedArg(const json& args, std::size_t position) {
    if (!args.is_array() || position >= args.size() || !args[position].is_number()) return std::nullopt;
    const double v = args[position].get<double>();
    // Written as a positive test so that NaN fails as well: 0.0 and 1.0 pass, 1.01 does not.
    if (!(v >= 0.0 && v <= 1.0)) return std::nullopt;
    return v;
}

// Unlike normalizedArg() this sets no range, so 1.5 passes; only a missing, non-numeric or
// non-finite argument is refused.
std::optional<double> numberArg(const json& args, std::size_t position) {
    if (!args.is_array() || position >= args.size() || !args[position].is_number()) return std::nullopt;
    const double v = args[position].get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Message ids and attribute keys: 1 to 64 printable ASCII bytes.
bool isMessageKey(const std::string& text) {
    // Bytes of a multi-byte UTF-8 character fail whether char is signed (below 0x20) or unsigned
    // (above 0x7E).
    return !text.empty() && text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Every attribute is checked before the message is made: a call either
// sends the whole object or nothing.
bool isSendableObject(const json& attributes) {
    if (!attributes.is_object()) return false;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (!isMessageKey(it.key())) return false;
        const json& v = it.value();
        // setInt() is given a signed 64-bit value, so 9223372036854775808 is refused here instead
        // of turning negative there.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(
                                                                   std::numeric_limits<std::int64_t>::max()))
            return false;
        if (v.is_number_float() && !std::isfinite(v.get<double>())) return false;
        // Booleans, nulls, arrays and nested objects are refused, since sendMessage only writes
        // integers, floats and strings.
        if (!v.is_number() && !v.is_string()) return false;
    }
    return true;
}

}  // namespace

// The JSON parser stores non-negative integers as unsigned and negative ones as signed; the second
// branch also takes signed values built in C++. 4294967295 is accepted, while 4294967296, -1 and
// the float 5.0 give nothing.
std::optional<ParamID> paramIdArg(const json& args, std::size_t position) {
    if (!args.is_array() || position >= args.size()) return std::nullopt;
    const json& v = args[position];
    if (v.is_number_unsigned()) {
        const auto id = v.get<std::uint64_t>();
        if (id <= std::numeric_limits<ParamID>::max()) return static_cast<ParamID>(id);
    } else if (v.is_number_integer()) {
        const auto id = v.get<std::int64_t>();
        if (id >= 0 && id <= static_cast<std::int64_t>(std::numeric_limits<ParamID>::max()))
            return static_cast<ParamID>(id);
    }
    return std::nullopt;
}

// The names are string literals, so the closures made in Bind() can keep the bare pointers. A name
// added here also needs a branch in call(), which otherwise answers null.
const std::vector<const char*>& WebviewControllerBindings::functionNames() {
    static const std::vector<const char*> names = {
        "getParameterObject", "getParameterObjects", "subscribeParameter", "setParamNormalized",
        "normalizedParamToPlain", "getParamNormalized", "beginEdit", "performEdit", "endEdit",
        "getParameterCount", "getSelectedUnit", "selectUnit", "sendMessage",
    };
    return names;
}

WebviewControllerBindings::WebviewControllerBindings(EditController* controller) : controller_(controller) {}

// Reference counting does not keep this object alive, so it must leave the parameters' dependents
// and the web views' observers before it goes.
WebviewControllerBindings::~WebviewControllerBindings() {
    dropSubscriptions();
    pageGone();
}

// Binding the same web view again replaces its functions but lists it once, so a change still runs
// one script per page.
void WebviewControllerBindings::Bind(Webview* webview) {
    if (!webview) return;
    for (const char* name : functionNames())
        webview->Bind(name, [this, name](Webview*, int, const std::string&, const json& args) {
            return call(name, args);
        });
    if (std::find(webviews_.begin(), webviews_.end(), webview) == webviews_.end()) {
        webviews_.push_back(webview);
        webview->addObserver(this);
    }
}

void WebviewControllerBindings::pageGone() {
    for (Webview* webview : webviews_) webview->removeObserver(this);
    webviews_.clear();
}

// Called from the web view's destructor: the pointer is only compared, not used.
void WebviewControllerBindings::webviewClosed(Webview* webview) {
    webviews_.erase(std::remove(webviews_.begin(), webviews_.end(), webview), webviews_.end());
}

// An id already subscribed answers true without registering a second time. The map keeps a counted
// reference, so the parameter is still there when dropSubscriptions() has to leave it.
bool WebviewControllerBindings::subscribe(ParamID id) {
    if (subscriptions_.count(id)) return true;
    Parameter* parameter = controller_ ? controller_->getParameterObject(id) : nullptr;
    if (!parameter) return false;
    parameter->addDependent(this);
    subscriptions_.emplace(id, IPtr<Parameter>(parameter));
    return true;
}

void WebviewControllerBindings::dropSubscriptions() {
    for (auto& [id, parameter] : subscriptions_) parameter->removeDependent(this);
    subscriptions_.clear();
}

// Hands out the pointer without addRef(), because this object is not counted.
tresult PLUGIN_API WebviewControllerBindings::queryInterface(const TUID iid, void** obj) {
    if (!iid || !obj) return kInvalidArgument;
    if (iidEqual(iid, IDependent::iid.data) || iidEqual(iid, FUnknown::iid.data)) {
        *obj = static_cast<IDependent*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void PLUGIN_API WebviewControllerBindings::update(FUnknown* changed, int32 message) {
    if (message != kChanged || !changed) return;
    // Both sides are compared as FUnknown pointers, since pointers to different bases of one
    // object can differ. The loop returns right after the notice, so it no longer touches the map
    // if the script led to a change of subscriptions.
    for (auto& [id, parameter] : subscriptions_)
        if (parameter->unknownCast() == changed) {
            notifyChange(id);
            return;
        }
}

void WebviewControllerBindings::notifyChange(ParamID id) {
    if (webviews_.empty()) return;
    const double normalized = controller_->getParamNormalized(id);
    // For id 7 at 0.5, displayed as 50 %, the argument becomes {"display":"50
    // %","id":7,"normalized":0.5}. The typeof test below lets a page without that function ignore
    // the change.
    const json change = {{"display", displayText(id, normalized)}, {"id", id}, {"normalized", normalized}};
    const std::string script =
        "if(typeof notifyParameterChange===\"function\")notifyParameterChange(" + compactJson(change) + ");";
    // A web view may close while it runs the script.
    const std::vector<Webview*> webviews = webviews_;
    for (Webview* webview : webviews) webview->evalScript(script);
}

// A value the controller cannot format gives an empty text, not an error.
std::string WebviewControllerBindings::displayText(ParamID id, double normalized) const {
    String128 text{};
    if (controller_->getParamStringByValue(id, normalized, text) != kResultTrue) return {};
    return utf8Field(text);
}

json WebviewControllerBindings::parameterObject(ParamID id) const {
    ParameterInfo info{};
    if (!controller_ || controller_->getParameterInfoByTag(id, info) != kResultTrue) return nullptr;
    const double normalized = controller_->getParamNormalized(id);
    return {
        {"defaultNormalized", info.defaultNormalizedValue},
        {"display", displayText(id, normalized)},
        {"flags", info.flags},
        {"id", info.id},
        {"normalized", normalized},
        {"shortTitle", utf8Field(info.shortTitle)},
        {"stepCount", info.stepCount},
        {"title", utf8Field(info.title)},
        {"unitId", info.unitId},
        {"units", utf8Field(info.units)},
    };
}

json WebviewControllerBindings::call(const char* name, const json& args) {
    if (!controller_) return nullptr;
    const std::string_view fn = name;
    EditController& c = *controller_;
    const auto id = paramIdArg(args, 0);
    // Worked out for every call, though functions without a parameter id ignore it. The branches
    // below dereference id only when known is true.
    const bool known = id && c.getParameterObject(*id) != nullptr;

    if (fn == "getParameterCount") return c.getParameterCount();
    if (fn == "getParameterObject") return known ? parameterObject(*id) : json(nullptr);
    if (fn == "getParameterObjects") {
        json all = json::array();
        // Walks by index but describes by id. An index without info is skipped, so the array can
        // be shorter than the parameter count.
        for (int32 i = 0; i < c.getParameterCount(); ++i) {
            ParameterInfo info{};
            if (c.getParameterInfo(i, info) == kResultTrue) all.push_back(parameterObject(info.id));
        }
        return all;
    }
    if (fn == "getParamNormalized") return known ? json(c.getParamNormalized(*id)) : json(nullptr);
    if (fn == "normalizedParamToPlain") {
        const auto v = numberArg(args, 1);
        return known && v ? json(c.normalizedParamToPlain(*id, *v)) : json(nullptr);
    }
    if (fn == "setParamNormalized") {
        const auto v = normalizedArg(args, 1);
        return known && v && c.setParamNormalized(*id, *v) == kResultOk;
    }
    if (fn == "beginEdit") return known && c.beginEdit(*id) == kResultOk;
    if (fn == "performEdit") {
        const auto v = normalizedArg(args, 1);
        if (!known || !v) return false;
        // The controller takes the value before the edit is reported, so both carry the same one;
        // only the result of performEdit() is answered. The order of beginEdit, performEdit and
        // endEdit is left to the page.
        c.setParamNormalized(*id, *v);
        return c.performEdit(*id, *v) == kResultOk;
    }
    if (fn == "endEdit") return known && c.endEdit(*id) == kResultOk;
    if (fn == "subscribeParameter") return known && subscribe(*id);
    if (fn == "getSelectedUnit") {
        // A controller without IUnitInfo reports the root unit here, and selectUnit answers false
        // for it.
        FUnknownPtr<IUnitInfo> units(static_cast<IEditController*>(&c));
        return units ? units->getSelectedUnit() : kRootUnitId;
    }
    if (fn == "selectUnit") {
        FUnknownPtr<IUnitInfo> units(static_cast<IEditController*>(&c));
        if (!units || !args.is_array() || args.empty() || !args[0].is_number_integer()) return false;
        const auto unit = args[0].get<std::int64_t>();
        // Compared while still 64 bits wide: 4294967296 cut to 32 bits would select unit 0.
        if (unit < std::numeric_limits<UnitID>::min() || unit > std::numeric_limits<UnitID>::max()) return false;
        return units->selectUnit(static_cast<UnitID>(unit)) == kResultOk;
    }
    if (fn == "sendMessage") {
        if (!args.is_array() || args.empty() || !args[0].is_string()) return false;
        const std::string messageId = args[0].get<std::string>();
        // Without a second argument the message goes out with its id and no attributes.
        const json attributes = args.size() > 1 ? args[1] : json::object();
        if (!isMessageKey(messageId) || !isSendableObject(attributes)) return false;
        // owned() takes over the reference from allocateMessage(), so each return below releases
        // the message.
        IPtr<IMessage> message = owned(c.allocateMessage());
        if (!message) return false;
        message->setMessageID(messageId.c_str());
        IAttributeList* list = message->getAttributes();
        if (!list) return false;
        for (auto it = attributes.begin(); it != attributes.end(); ++it) {
            const std::string& key = it.key();
            const json& v = it.value();
            // Integers are tested first because is_number() is true for them too. JavaScript
            // writes 2.0 as 2, so a whole number from the page arrives as an integer attribute.
            if (v.is_number_integer())
                list->setInt(key.c_str(), v.get<std::int64_t>());
            else if (v.is_number())
                list->setFloat(key.c_str(), v.get<double>());
            else
                list->setString(key.c_str(), StringConvert::convert(v.get<std::string>()).c_str());
        }
        return c.sendMessage(message) == kResultOk;
    }
    return nullptr;
}

}  // namespace vstwebview
