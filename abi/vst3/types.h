// Basic types, result codes and enumerations of the VST 3 binary interface,
// declared here from the published facts (sizes, values), per platform.
#pragma once
#include <cstdint>

namespace vst3 {

using int8 = char;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = char16[128];
using TUID = char[16];
using FIDString = const char8*;
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64;
using TQuarterNotes = double;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using CString = const char8*;

// Result codes: COM HRESULT values on Windows, a small plain numbering on Linux.
// Never test failure with "< 0": on Linux the errors are positive.
#if defined(_WIN32)
inline constexpr tresult kResultOk = 0;
// Equal to kResultOk, so a yes and a plain success can't be told apart.
inline constexpr tresult kResultTrue = 0;
// A "no" rather than an error, yet not zero. Success is zero, so compare with kResultOk or
// kResultTrue; using a result directly as a condition inverts its meaning.
inline constexpr tresult kResultFalse = 1;
// The unsigned literal doesn't fit a positive int32, so the cast makes it negative: 0x80004002
// becomes -2147467262.
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
// COM's E_UNEXPECTED.
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
// The one negative code in this branch. The other errors run from 2 to 6, so a sign test would
// notice this one and miss those.
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// Media types, directions, bus types and flags.
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;
inline constexpr uint32 kDefaultActive = 1;

// Sample format codes, not byte sizes; they choose between channelBuffers32 and channelBuffers64.
inline constexpr int32 kSample32 = 0;
inline constexpr int32 kSample64 = 1;
inline constexpr int32 kRealtime = 0;
inline constexpr int32 kPrefetch = 1;
inline constexpr int32 kOffline = 2;

// An arrangement is a mask with one bit per speaker, so its channel count is the number of bits
// set: two for 0x3, one for 0x80000. The numeric value itself is no count.
inline constexpr SpeakerArrangement kEmptyArrangement = 0;
inline constexpr SpeakerArrangement kStereo = 0x3;
inline constexpr SpeakerArrangement kMono = 0x80000;

// A bit for the flags of IComponentHandler::restartComponent.
inline constexpr int32 kParamValuesChanged = 0x4;

// Values for the mode of IBStream::seek: from the start, from the current position, from the end.
inline constexpr int32 kIBSeekSet = 0;
inline constexpr int32 kIBSeekCur = 1;
inline constexpr int32 kIBSeekEnd = 2;

inline constexpr UnitID kRootUnitId = 0;
// The "none" values are -1 because 0 is already a real unit, the root.
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;

// PFactoryInfo flags and class cardinality.
inline constexpr int32 kFactoryUnicode = 16;
// The largest int32, used as a class cardinality that sets no practical limit on instances.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;

// ParameterInfo flags.
inline constexpr int32 kCanAutomate = 1;
// Single bits, to be combined with or: an automatable list parameter has 1 | 8 = 9.
inline constexpr int32 kIsReadOnly = 2;
inline constexpr int32 kIsWrapAround = 4;
inline constexpr int32 kIsList = 8;
inline constexpr int32 kIsHidden = 16;

// Event types.
inline constexpr uint16 kNoteOnEvent = 0;
// These are consecutive numbers, not bits, so compare them with ==. Since note-on is 0, a
// zero-filled Event reads as a note-on.
inline constexpr uint16 kNoteOffEvent = 1;
inline constexpr uint16 kDataEvent = 2;
inline constexpr uint16 kPolyPressureEvent = 3;

// ProcessContext state bits.
inline constexpr uint32 kPlaying = 0x2;
// Tells that the loop is switched on; whether its start and end positions are filled in is a
// separate bit, kCycleValid.
inline constexpr uint32 kCycleActive = 0x4;
inline constexpr uint32 kRecording = 0x8;
inline constexpr uint32 kSystemTimeValid = 0x100;
// State bits combine: 0x602 means playing, with projectTimeMusic and tempo both usable.
inline constexpr uint32 kProjectTimeMusicValid = 0x200;
inline constexpr uint32 kTempoValid = 0x400;
inline constexpr uint32 kBarPositionValid = 0x800;
inline constexpr uint32 kCycleValid = 0x1000;
inline constexpr uint32 kTimeSigValid = 0x2000;

// IProcessContextRequirements flags.
inline constexpr uint32 kNeedProjectTimeMusic = 0x004;
// Request bits are numbered apart from the state bits above and must not be mixed with them: 0x400
// is kNeedTransportState here but kTempoValid there. All five requests together give 0x4D4.
inline constexpr uint32 kNeedCycleMusic = 0x010;
inline constexpr uint32 kNeedTempo = 0x040;
inline constexpr uint32 kNeedTimeSignature = 0x080;
inline constexpr uint32 kNeedTransportState = 0x400;

}  // namespace vst3
