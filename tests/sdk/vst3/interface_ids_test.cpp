// Interface ids, result codes and vtable slots against the published
// binary interface.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sdk/vst3/vst/interfaces.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

std::string hexOf(const TUID id) {
    std::string s;
    char buf[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(buf, sizeof(buf), "%02X", static_cast<unsigned char>(id[i]));
        s += buf;
    }
    return s;
}

// Slot index of a virtual member function in the Itanium ABI: the pointer
// holds 1 + the byte offset into the vtable.
template <class M>
long slotOf(M member) {
    struct Raw {
        long ptr;
        long adj;
    };
    static_assert(sizeof(M) == sizeof(Raw));
    Raw raw;
    std::memcpy(&raw, &member, sizeof(raw));
    return (raw.ptr - 1) / static_cast<long>(sizeof(void*));
}

}  // namespace

TEST(InterfaceIds, MatchPublishedBytesInLinuxOrder) {
    struct Case {
        const char* name;
        const FUID& iid;
        const char* bytes;
    };
    const Case cases[] = {
        {"FUnknown", FUnknown::iid, "0000000000000000C000000000000046"},
        {"IPluginBase", IPluginBase::iid, "22888DDB156E45AE8358B34808190625"},
        {"IPluginFactory", IPluginFactory::iid, "7A4D811C52114A1FAED9D2EE0B43BF9F"},
        {"IPluginFactory2", IPluginFactory2::iid, "0007B650F24B4C0BA464EDB9F00B2ABB"},
        {"IPluginFactory3", IPluginFactory3::iid, "4555A2ABC1234E579B12291036878931"},
        {"IComponent", IComponent::iid, "E831FF31F2D54301928EBBEE25697802"},
        {"IAudioProcessor", IAudioProcessor::iid, "42043F99B7DA453CA569E79D9AAEC33D"},
        {"IProcessContextRequirements", IProcessContextRequirements::iid, "2A654303EF764E3D95B5FE83730EF6D0"},
        {"IConnectionPoint", IConnectionPoint::iid, "70A4156F6E6E4026989148BFAA60D8D1"},
        {"IMessage", IMessage::iid, "936F033BC6C047DBBB0882F813C1E613"},
        {"IAttributeList", IAttributeList::iid, "1E5F0AEBCC7F4533A254401138AD5EE4"},
        {"IEditController", IEditController::iid, "DCD7BBE37742448DA874AACC979C759E"},
        {"IEditController2", IEditController2::iid, "7F4EFE59F3204967AC27A3AEAFB63038"},
        {"IUnitInfo", IUnitInfo::iid, "3D4BD6B5913A4FD2A886E768A5EB92C1"},
        {"IProgramListData", IProgramListData::iid, "8683B01F7B354F70A2651DEC353AF4FF"},
        {"IMidiMapping", IMidiMapping::iid, "DF0FF9F749B74669B63AB7327ADBF5E5"},
        {"IMidiLearn", IMidiLearn::iid, "6B2449CC419740B5AB3C79DAC5FE5C86"},
        {"IComponentHandler", IComponentHandler::iid, "93A0BEA30BD045DB8E890B0CC1E46AC6"},
        {"IComponentHandler2", IComponentHandler2::iid, "F040B4B3A36045ECABCDC045B4D5A2CC"},
        {"IHostApplication", IHostApplication::iid, "58E595CCDB2D49698B6AAF8C36A664E5"},
        {"IParameterChanges", IParameterChanges::iid, "A47796630BB64A56B44384A8466FEB9D"},
        {"IParamValueQueue", IParamValueQueue::iid, "01263A18ED074F6F98C9D3564686F9BA"},
        {"IEventList", IEventList::iid, "3A2C4214346349FEB2C4F397B9695A44"},
        {"IBStream", IBStream::iid, "C3BF6EA2309947529B6BF9901EE33E9B"},
        {"IPlugView", IPlugView::iid, "5BC32507D06049EAA6151B522B755B29"},
        {"IPlugFrame", IPlugFrame::iid, "367FAF01AFA946938D4DA2A0ED0882A3"},
        {"IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid, "65ED96908AC445258AADEF7A72EA703F"},
        {"IDependent", IDependent::iid, "F52B7AAEDE72416D8AF18ACE9DD7BD5E"},
        {"Linux::IRunLoop", Linux::IRunLoop::iid, "18C3536697764F1A9C5B83857A871389"},
        {"Linux::IEventHandler", Linux::IEventHandler::iid, "561E65C913A0496F813A2C35654D7983"},
        {"Linux::ITimerHandler", Linux::ITimerHandler::iid, "10BDD94F41424774821FAD8FECA72CA9"},
    };
    for (auto& c : cases) EXPECT_EQ(hexOf(c.iid.data), c.bytes) << c.name;
}

TEST(InterfaceIds, WordsRoundTripThroughTextAndBytes) {
    FUID id(0x836E367F, 0x1F7D4104, 0x8FAC8780, 0x63FF101A);
    EXPECT_EQ(static_cast<unsigned char>(id.data[0]), 0x83);  // most significant byte first
    EXPECT_EQ(id.getLong2(), 0x1F7D4104u);
    char text[33];
    id.toString(text);
    EXPECT_STREQ(text, "836E367F1F7D41048FAC878063FF101A");
    FUID parsed;
    ASSERT_TRUE(parsed.fromString(text));
    EXPECT_EQ(parsed, id);
    EXPECT_FALSE(parsed.fromString("836E367F"));
    EXPECT_FALSE(parsed.fromString("836E367F1F7D41048FAC878063FF101G"));
    EXPECT_EQ(parsed, id);
    EXPECT_FALSE(FUID().isValid());
}

TEST(ResultCodes, HaveTheLinuxValues) {
    struct Case {
        tresult code;
        int32 value;
    };
    const Case cases[] = {{kNoInterface, -1}, {kResultOk, 0},      {kResultTrue, 0},     {kResultFalse, 1},
                          {kInvalidArgument, 2}, {kNotImplemented, 3}, {kInternalError, 4}, {kNotInitialized, 5},
                          {kOutOfMemory, 6}};
    for (auto& c : cases) EXPECT_EQ(c.code, c.value);
}

TEST(InterfaceLayout, MethodsSitInThePublishedSlots) {
    struct Case {
        const char* name;
        long slot;
        long expected;
    };
    const Case cases[] = {
        {"FUnknown::release", slotOf(&FUnknown::release), 2},
        {"IPluginBase::terminate", slotOf(&IPluginBase::terminate), 4},
        {"IPluginFactory::createInstance", slotOf(&IPluginFactory::createInstance), 6},
        {"IPluginFactory2::getClassInfo2", slotOf(&IPluginFactory2::getClassInfo2), 7},
        {"IPluginFactory3::setHostContext", slotOf(&IPluginFactory3::setHostContext), 9},
        {"IComponent::getControllerClassId", slotOf(&IComponent::getControllerClassId), 5},
        {"IComponent::activateBus", slotOf(&IComponent::activateBus), 10},
        {"IComponent::getState", slotOf(&IComponent::getState), 13},
        {"IAudioProcessor::setupProcessing", slotOf(&IAudioProcessor::setupProcessing), 7},
        {"IAudioProcessor::getTailSamples", slotOf(&IAudioProcessor::getTailSamples), 10},
        {"IProcessContextRequirements::get", slotOf(&IProcessContextRequirements::getProcessContextRequirements), 3},
        {"IConnectionPoint::notify", slotOf(&IConnectionPoint::notify), 5},
        {"IMessage::getAttributes", slotOf(&IMessage::getAttributes), 5},
        {"IAttributeList::getBinary", slotOf(&IAttributeList::getBinary), 10},
        {"IEditController::setParamNormalized", slotOf(&IEditController::setParamNormalized), 15},
        {"IEditController::createView", slotOf(&IEditController::createView), 17},
        {"IEditController2::openAboutBox", slotOf(&IEditController2::openAboutBox), 5},
        {"IUnitInfo::getProgramName", slotOf(&IUnitInfo::getProgramName), 7},
        {"IUnitInfo::setUnitProgramData", slotOf(&IUnitInfo::setUnitProgramData), 14},
        {"IProgramListData::setProgramData", slotOf(&IProgramListData::setProgramData), 5},
        {"IMidiMapping::getMidiControllerAssignment", slotOf(&IMidiMapping::getMidiControllerAssignment), 3},
        {"IMidiLearn::onLiveMIDIControllerInput", slotOf(&IMidiLearn::onLiveMIDIControllerInput), 3},
        {"IComponentHandler::restartComponent", slotOf(&IComponentHandler::restartComponent), 6},
        {"IComponentHandler2::finishGroupEdit", slotOf(&IComponentHandler2::finishGroupEdit), 6},
        {"IHostApplication::createInstance", slotOf(&IHostApplication::createInstance), 4},
        {"IParameterChanges::addParameterData", slotOf(&IParameterChanges::addParameterData), 5},
        {"IParamValueQueue::addPoint", slotOf(&IParamValueQueue::addPoint), 6},
        {"IEventList::addEvent", slotOf(&IEventList::addEvent), 5},
        {"IBStream::tell", slotOf(&IBStream::tell), 6},
        {"IPlugView::getSize", slotOf(&IPlugView::getSize), 9},
        {"IPlugView::checkSizeConstraint", slotOf(&IPlugView::checkSizeConstraint), 14},
        {"IPlugFrame::resizeView", slotOf(&IPlugFrame::resizeView), 3},
        {"IPlugViewContentScaleSupport::setContentScaleFactor",
         slotOf(&IPlugViewContentScaleSupport::setContentScaleFactor), 3},
        {"IDependent::update", slotOf(&IDependent::update), 3},
        {"Linux::IRunLoop::unregisterTimer", slotOf(&Linux::IRunLoop::unregisterTimer), 6},
        {"Linux::IEventHandler::onFDIsSet", slotOf(&Linux::IEventHandler::onFDIsSet), 3},
        {"Linux::ITimerHandler::onTimer", slotOf(&Linux::ITimerHandler::onTimer), 3},
    };
    for (auto& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

TEST(InterfaceLayout, ConstantsHaveThePublishedValues) {
    struct Case {
        const char* name;
        long long value;
        long long expected;
    };
    const Case cases[] = {
        {"kTempoValid", ProcessContext::kTempoValid, 0x400},
        {"kCanAutomate|kIsList", ParameterInfo::kCanAutomate | ParameterInfo::kIsList, 9},
        {"kIsReadOnly|kIsHidden", ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden, 18},
        {"kIsProgramChange", ParameterInfo::kIsProgramChange, 0x8000},
        {"kParamValuesChanged", kParamValuesChanged, 4},
        {"kLatencyChanged", kLatencyChanged, 8},
        {"kParamTitlesChanged", kParamTitlesChanged, 16},
        {"kMidiCCAssignmentChanged", kMidiCCAssignmentChanged, 32},
        {"kManyInstances", PClassInfo::kManyInstances, 0x7FFFFFFF},
        {"kUnicode", PFactoryInfo::kUnicode, 16},
        {"kDistributable", kDistributable, 1},
        {"kStereo", static_cast<long long>(SpeakerArr::kStereo), 3},
        {"kMono", static_cast<long long>(SpeakerArr::kMono), 1 << 19},
        {"kInfiniteTail", kInfiniteTail, 0xFFFFFFFFll},
        {"kSample64", kSample64, 1},
        {"kPitchBend", kPitchBend, 129},
    };
    for (auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
    EXPECT_STREQ(kVstAudioEffectClass, "Audio Module Class");
    EXPECT_STREQ(kVstComponentControllerClass, "Component Controller Class");
}
