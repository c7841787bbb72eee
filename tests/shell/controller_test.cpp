// The edit controller as a host sees it, and the editor's notifications.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/component_handler.h"
#include "shell/module_fixture.h"
#include "shell/plugin_instance.h"

namespace quor::testing {
namespace {

using namespace vst3;

// Each test gets a new controller. If the assertion in SetUp fails, googletest skips the test
// body, so the tests call through controller without a null check.
class ControllerTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    controller.reset(create<IEditController>(kIEditControllerIid));
    ASSERT_TRUE(controller);
  }
  void TearDown() override { controller.reset(); }

  // Folds the result code and the text into one string, so that one comparison covers both. The
  // buffer starts uninitialised and is read only after kResultOk.
  std::string valueText(ParamID id, double value) {
    String128 text;
    if (controller->getParamStringByValue(id, value, text) != kResultOk) return "<error>";
    return narrow(text);
  }

  // Widens a narrow string to the UTF-16 field the interface takes. The zeroed array supplies the
  // terminator, so text has to be shorter than 128 characters. Going through unsigned char keeps
  // bytes above 0x7F from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
  tresult parse(ParamID id, const char* text, ParamValue& out) {
    String128 wide{};
    for (int i = 0; text[i]; ++i) wide[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    return controller->getParamValueByString(id, wide, out);
  }

  Ref<IEditController> controller;
};

TEST_F(ControllerTest, ParameterInfo) {
  EXPECT_EQ(controller->getParameterCount(), 511);
  // Each pad owns 28 consecutive ids, so the first column can be computed: 4 + 28 * 9 = 256 is
  // Attack of pad 10, and 27 + 28 * 15 = 447 is the last id of pad 16's block. The master group
  // starts at 16 * 28 = 448. The output switches stand apart from the pad blocks, one id per pad
  // from 462: 462 + 7 = 469 belongs to pad 08. Defaults are normalized: 80% on a scale ending at
  // 150% is 8 / 15.
  const struct {
    int32 index;
    const char* title;
    const char* shortTitle;
    const char* units;
    int32 steps;
    double defaultValue;
    int32 flags;
    UnitID unit;  // 1..16 the pads, 17 "Master", 18 "Sequencer", 0 the root
  } cases[] = {
      {0, "Pad 01 Volume", "Volume", "%", 0, 8.0 / 15.0, 1, 1},
      {447, "Pad 16 Pattern length", "Pattern length", "steps", 63, 1.0, 1, 16},
      {448, "Master Output", "Output", "%", 0, 0.7 / 1.5, 1, 17},
      {459, "Master Gator depth", "Gator depth", "%", 0, 0.0, 1, 17},
      {460, "Internal sequencer", "Internal sequencer", "", 1, 0.0, 1, 18},
      {461, "Kit edit revision", "Kit edit revision", "", 0, 0.0, 18, 0},
      {3, "Pad 01 Speed", "Speed", "x", 0, 0.6, 1, 1},
      {4 + 28 * 9, "Pad 10 Attack", "Attack", "ms", 0, 0.25, 1, 10},
      {27 + 28 * 15, "Pad 16 Pattern length", "Pattern length", "steps", 63, 1.0, 1, 16},
      {462, "Pad 01 Output", "Output", "", 1, 0.0, 1, 1},
      {469, "Pad 08 Output", "Output", "", 1, 0.0, 1, 8},
      {477, "Pad 16 Output", "Output", "", 1, 0.0, 1, 16},
  };
  for (const auto& c : cases) {
    ParameterInfo info;
    // The 0x55 fill exposes a field the call forgets to write and characters left behind after a
    // string's end, which the zeroFrom checks look for.
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(controller->getParameterInfo(c.index, info), kResultOk);
    EXPECT_EQ(info.id, static_cast<ParamID>(c.index));
    EXPECT_EQ(narrow(info.title), c.title);
    EXPECT_TRUE(zeroFrom(info.title, std::strlen(c.title)));
    EXPECT_EQ(narrow(info.shortTitle), c.shortTitle);
    EXPECT_TRUE(zeroFrom(info.shortTitle, std::strlen(c.shortTitle)));
    EXPECT_EQ(narrow(info.units), c.units);
    EXPECT_TRUE(zeroFrom(info.units, std::strlen(c.units)));
    EXPECT_EQ(info.stepCount, c.steps);
    EXPECT_NEAR(info.defaultNormalizedValue, c.defaultValue, 1e-6) << c.title;
    EXPECT_EQ(info.unitId, c.unit) << c.title;
    EXPECT_EQ(info.flags, c.flags);
  }
  ParameterInfo info;
  std::memset(&info, 0x55, sizeof info);
  EXPECT_EQ(controller->getParameterInfo(511, info), kInvalidArgument);
  EXPECT_EQ(controller->getParameterInfo(-1, info), kInvalidArgument);
  // Both refused calls must leave the caller's structure alone: id still holds the four fill
  // bytes.
  EXPECT_EQ(info.id, 0x55555555u);
}

// The groups a host shows: the root, a group per pad, "Master" and
// "Sequencer", every group but the root a child of the root, no programs.
TEST_F(ControllerTest, ParameterGroups) {
  Ref<IUnitInfo> units(query<IUnitInfo>(controller.get(), kIUnitInfoIid));
  ASSERT_TRUE(units);
  ASSERT_EQ(units->getUnitCount(), 19);
  // A group's id equals its index, so pad n is group n. The root has no parent, which is given as
  // -1.
  const struct {
    int32 index;
    const char* name;
    UnitID parent;
  } cases[] = {{0, "Quor Sampler 16", -1}, {1, "Pad 01", 0}, {12, "Pad 12", 0},
               {16, "Pad 16", 0},          {17, "Master", 0}, {18, "Sequencer", 0}};
  for (const auto& c : cases) {
    UnitInfo info;
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(units->getUnitInfo(c.index, info), kResultOk);
    EXPECT_EQ(info.id, c.index);
    EXPECT_EQ(info.parentUnitId, c.parent);
    EXPECT_EQ(narrow(info.name), c.name);
    EXPECT_TRUE(zeroFrom(info.name, std::strlen(c.name)));
    EXPECT_EQ(info.programListId, -1);
  }
  UnitInfo info;
  EXPECT_EQ(units->getUnitInfo(19, info), kInvalidArgument);
  EXPECT_EQ(units->getUnitInfo(-1, info), kInvalidArgument);
  EXPECT_EQ(units->getProgramListCount(), 0);
  // Selection is state kept between calls: the refused index 19 must not disturb the earlier
  // choice of 12.
  EXPECT_EQ(units->selectUnit(12), kResultOk);
  EXPECT_EQ(units->getSelectedUnit(), 12);
  EXPECT_EQ(units->selectUnit(19), kInvalidArgument);
  EXPECT_EQ(units->getSelectedUnit(), 12);
}

TEST_F(ControllerTest, ValueTextsAndConversions) {
  EXPECT_EQ(valueText(0, 8.0 / 15.0), "80%");
  EXPECT_EQ(valueText(11, 1.0), "20.0 kHz");
  EXPECT_EQ(valueText(13, 3.0 / 7.0), "1/8");
  EXPECT_EQ(valueText(460, 0.0), "OFF");
  EXPECT_EQ(valueText(0, INFINITY), "<error>");
  EXPECT_EQ(valueText(0, NAN), "<error>");
  EXPECT_EQ(valueText(511, 0.5), "<error>");
  EXPECT_EQ(valueText(462, 0.0), "Main");
  EXPECT_EQ(valueText(477, 1.0), "Own");
  EXPECT_EQ(controller->getParamStringByValue(0, 0.5, nullptr), kInvalidArgument);

  ParamValue value = -1;
  ASSERT_EQ(parse(11, "1.5 kHz", value), kResultOk);
  // Id 11 is logarithmic from 40 Hz to 20 kHz, a ratio of 500, so a frequency maps to
  // log(frequency / 40) / log(500); 1500 Hz gives about 0.583.
  EXPECT_NEAR(value, std::log(1500.0 / 40.0) / std::log(500.0), 1e-6);
  // Text that cannot be read gives kResultFalse, while an unknown id or a null string gives
  // kInvalidArgument. Words are matched with their case: "ON" is taken and "on" is not.
  EXPECT_EQ(parse(11, "abc", value), kResultFalse);
  ASSERT_EQ(parse(6, "ON", value), kResultOk);
  EXPECT_EQ(value, 1.0);
  EXPECT_EQ(parse(6, "on", value), kResultFalse);
  EXPECT_EQ(parse(13, "1/0", value), kResultFalse);
  EXPECT_EQ(parse(511, "1", value), kInvalidArgument);
  EXPECT_EQ(parse(470, "Own", value), kResultOk);
  EXPECT_EQ(value, 1.0);
  EXPECT_EQ(controller->getParamValueByString(0, nullptr, value), kInvalidArgument);

  EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(0, 1.0), 150.0);
  EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(2, 0.52), 1.0);
  EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(3, 0.0), 0.125);
  EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(511, 0.5), 0.0);
  EXPECT_FLOAT_EQ(static_cast<float>(controller->plainParamToNormalized(0, 80.0)), 0.8f / 1.5f);
  EXPECT_DOUBLE_EQ(controller->plainParamToNormalized(11, 10.0), 0.0);
}

TEST_F(ControllerTest, ValueTextCornerCases) {
  // Finite values outside 0 to 1 are clamped before formatting, unlike INFINITY and NAN, which the
  // test above sees refused.
  EXPECT_EQ(valueText(0, -5.0), "0%");
  EXPECT_EQ(valueText(0, 1e200), "150%");  // finite as a double, clamped once narrowed
  EXPECT_EQ(valueText(461, 0.5), "0.50 ");
  // 454 mod 28 is 6, and parameter 6 of a pad is an ON/OFF switch; a rule keyed on the remainder
  // alone would print a switch text for this master time.
  EXPECT_EQ(valueText(454, 1.0), "1500.00 ms");  // master: no switch rule by id mod 28

  // Only the low byte of each code unit counts: U+0138 U+0130 reads as "80".
  ParamValue value = -1;
  String128 wide{};
  wide[0] = 0x0138;
  wide[1] = 0x0130;
  ASSERT_EQ(controller->getParamValueByString(0, wide, value), kResultOk);
  EXPECT_FLOAT_EQ(static_cast<float>(value), 0.8f / 1.5f);

  // A full field without a terminator is read no further than 127 units.
  auto full = std::make_unique<char16_t[]>(128);
  // The allocation ends exactly at unit 128, so a memory checker would notice a read past it. The
  // digits form a number far above 150, which clamps to 1.0.
  for (int i = 0; i < 128; ++i) full[static_cast<std::size_t>(i)] = u'5';
  ASSERT_EQ(controller->getParamValueByString(0, full.get(), value), kResultOk);
  EXPECT_EQ(value, 1.0);

  value = -1;
  EXPECT_EQ(parse(0, "nan", value), kResultFalse);
  EXPECT_EQ(value, -1.0);
}

TEST_F(ControllerTest, NormalizedValuesAreTheEnginesWords) {
  EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(0)), 0.8f / 1.5f);
  EXPECT_EQ(controller->getParamNormalized(511), 0.0);
  EXPECT_EQ(controller->setParamNormalized(0, 0.25), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(0), 0.25);
  EXPECT_EQ(controller->setParamNormalized(0, 3.0), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(0), 1.0);
  EXPECT_EQ(controller->setParamNormalized(0, -3.0), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(0), 0.0);
  EXPECT_EQ(controller->setParamNormalized(0, NAN), kInvalidArgument);
  // Huge finite values fall into two classes: 1e301 is refused like NaN, while 1e39, above the
  // float maximum of about 3.4e38, returns kResultOk and has no effect. The value stands at 0.0 by
  // then, so clamping 1e39 to 1.0 would show.
  EXPECT_EQ(controller->setParamNormalized(0, 1e301), kInvalidArgument);
  EXPECT_EQ(controller->setParamNormalized(511, 0.5), kInvalidArgument);
  // Finite as a double but not as a float: accepted and ignored.
  EXPECT_EQ(controller->setParamNormalized(0, 1e39), kResultOk);
  EXPECT_EQ(controller->getParamNormalized(0), 0.0);
  EXPECT_EQ(controller->setComponentState(nullptr), kResultOk);
  EXPECT_EQ(controller->createView("editor-x"), nullptr);
  EXPECT_EQ(controller->createView(nullptr), nullptr);
}

TEST_F(ControllerTest, ComponentHandlerReferences) {
  host::RecordingHandler withDirty(true);
  host::RecordingHandler plain(false);
  ASSERT_EQ(controller->setComponentHandler(&withDirty), kResultOk);
  EXPECT_EQ(withDirty.refCount, 3);  // the handler and its IComponentHandler2
  ASSERT_EQ(controller->setComponentHandler(&plain), kResultOk);
  // Replacing a handler releases both references held on the old one. The new one has no
  // IComponentHandler2, so it gains a single reference: 1 + 1 = 2.
  EXPECT_EQ(withDirty.refCount, 1);
  EXPECT_EQ(plain.refCount, 2);
  ASSERT_EQ(controller->setComponentHandler(nullptr), kResultOk);
  EXPECT_EQ(plain.refCount, 1);
  // terminate and the final release let go of the handlers too.
  ASSERT_EQ(controller->initialize(nullptr), kResultOk);
  ASSERT_EQ(controller->setComponentHandler(&withDirty), kResultOk);
  ASSERT_EQ(controller->terminate(), kResultOk);
  EXPECT_EQ(withDirty.refCount, 1);
  // After terminate the controller still accepts a handler, and the last release has to let go of
  // it without a second terminate.
  ASSERT_EQ(controller->setComponentHandler(&withDirty), kResultOk);
  controller.reset();
  EXPECT_EQ(withDirty.refCount, 1);
  EXPECT_TRUE(withDirty.calls.empty());
}

TEST_F(ControllerTest, HostContextIsCountedUntilTerminateOrTeardown) {
  host::RecordingHandler context(false);
  FUnknown* asUnknown = static_cast<IComponentHandler*>(&context);
  ASSERT_EQ(controller->initialize(asUnknown), kResultOk);
  EXPECT_EQ(context.refCount, 2);
  ASSERT_EQ(controller->terminate(), kResultOk);
  EXPECT_EQ(context.refCount, 1);
  ASSERT_EQ(controller->initialize(asUnknown), kResultOk);
  EXPECT_EQ(context.refCount, 2);
  controller.reset();  // the last reference, without terminate
  EXPECT_EQ(context.refCount, 1);
  EXPECT_TRUE(context.calls.empty());
}

// The editor's edits reach the host through the session and the instance's
// notifier; the linked copy of the shell gives the tests the same code with
// access to the instance.
TEST(EditorNotifications, SessionEditsReachTheHandlers) {
  PluginInstance* instance = createPluginInstance();
  ASSERT_NE(instance, nullptr);
  // Sends a single parameter change through applyEdit. The Edit points at a local, so the change
  // is valid during the call alone. host selects which calls a handler sees: begin, perform and
  // end for kGesture, perform for kPerform, none for kSilent; dirty is a separate flag.
  auto edit = [&](ParamId id, float value, HostCall host, bool dirty = false) {
    const ParamEdit change{id, value, host};
    Edit e;
    e.params = &change;
    e.paramCount = 1;
    e.dirty = dirty;
    applyEdit(instance->session, e);
  };
  edit(3, 0.5f, HostCall::kGesture);  // no handler: stored, nobody told
  EXPECT_EQ(instance->getParamNormalized(3), 0.5);

  host::RecordingHandler handler(true);
  ASSERT_EQ(instance->setComponentHandler(&handler), kResultOk);
  edit(511, 0.5f, HostCall::kGesture);
  EXPECT_TRUE(handler.calls.empty());
  edit(0, 1.7f, HostCall::kGesture);
  edit(1, -0.5f, HostCall::kPerform, true);
  // Values are clamped before the host hears them: 1.7 is reported as 1 and -0.5 as 0. The dirty
  // call follows the parameter call of the same edit.
  const std::vector<std::string> expected = {"begin 0", "perform 0 1", "end 0", "perform 1 0", "dirty 1"};
  EXPECT_EQ(handler.calls, expected);
  EXPECT_EQ(instance->getParamNormalized(0), 1.0);

  // A value that is no number changes nothing and reaches no host.
  handler.calls.clear();
  edit(0, NAN, HostCall::kGesture);
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(instance->getParamNormalized(0), 1.0);

  host::RecordingHandler noDirty(false);
  ASSERT_EQ(instance->setComponentHandler(&noDirty), kResultOk);
  // This handler lacks IComponentHandler2, the interface that carries the dirty call, so the flag
  // set on a silent edit ends without a call.
  edit(2, 0.25f, HostCall::kSilent, true);
  EXPECT_TRUE(noDirty.calls.empty());
  // The raw pointer holds the one reference to the instance; releasing it destroys the instance
  // and thereby frees its reference on noDirty.
  EXPECT_EQ(instance->release(), 0u);
  EXPECT_EQ(noDirty.refCount, 1);
}

}  // namespace
}  // namespace quor::testing
