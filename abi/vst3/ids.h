// Interface identifiers. Each is written once as the four 32-bit words of
// the published definition; the 16 bytes follow the platform's byte order:
// a Microsoft GUID on Windows (first word and both halves of the second
// little-endian), the four words big-endian one after another on Linux.
#pragma once
#include <cstring>

#include "vst3/types.h"

namespace vst3 {

// Turns interface identifiers written as four 32-bit words into the 16 bytes that cross the binary
// interface. makeUid lays the words out for the target platform, the constants below hold its
// results, computed at compile time, and sameUid compares an incoming identifier with one of them.
// Nothing here is mutable, so the constants can be read from any thread.
struct Uid {
  unsigned char bytes[16];
};

constexpr Uid makeUid(uint32 w1, uint32 w2, uint32 w3, uint32 w4) {
  Uid id{};
  // Byte i of a word, counted from the most significant: for 0x22888DDB, i = 0 shifts by 24 and
  // gives 0x22, i = 3 shifts by 0 and gives 0xDB.
  auto byteOf = [](uint32 w, int i) { return static_cast<unsigned char>((w >> (24 - 8 * i)) & 0xFF); };
#if defined(_WIN32)
  // The first word is reversed whole and each half of the second on its own: 0x156E45AE is stored
  // as 6E 15 AE 45.
  id.bytes[0] = byteOf(w1, 3);
  id.bytes[1] = byteOf(w1, 2);
  id.bytes[2] = byteOf(w1, 1);
  id.bytes[3] = byteOf(w1, 0);
  id.bytes[4] = byteOf(w2, 1);
  id.bytes[5] = byteOf(w2, 0);
  id.bytes[6] = byteOf(w2, 3);
  id.bytes[7] = byteOf(w2, 2);
#else
  // Here the same word keeps its reading order: 0x156E45AE is stored as 15 6E 45 AE.
  for (int i = 0; i < 4; ++i) {
    id.bytes[i] = byteOf(w1, i);
    id.bytes[4 + i] = byteOf(w2, i);
  }
#endif
  // The last eight bytes of a GUID are a plain byte array, so they are not swapped on either
  // platform and this loop stays outside the conditional.
  for (int i = 0; i < 4; ++i) {
    id.bytes[8 + i] = byteOf(w3, i);
    id.bytes[12 + i] = byteOf(w4, i);
  }
  return id;
}

// Identifiers are compared as 16 raw bytes.
inline bool sameUid(const void* bytes, const Uid& id) {
  // Null matches no identifier. Any other pointer must have 16 readable bytes behind it:
  // identifiers may contain zero bytes, so a string comparison would stop too early.
  return bytes != nullptr && std::memcmp(bytes, id.bytes, 16) == 0;
}

// The same value as COM's IUnknown. Its first two words are zero, so its bytes come out equal on
// both platforms.
inline constexpr Uid kFUnknownIid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Uid kIPluginBaseIid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Uid kIPluginFactoryIid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid kIPluginFactory2Iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid kIPluginFactory3Iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Uid kIComponentIid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Uid kIAudioProcessorIid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Uid kIEditControllerIid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Uid kIEditController2Iid = makeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
inline constexpr Uid kIProcessContextRequirementsIid = makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
inline constexpr Uid kIUnitInfoIid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Uid kIComponentHandlerIid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr Uid kIComponentHandler2Iid = makeUid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
inline constexpr Uid kIBStreamIid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Uid kISizeableStreamIid = makeUid(0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F);
inline constexpr Uid kIPlugViewIid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr Uid kIPlugViewContentScaleSupportIid =
    makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
inline constexpr Uid kIPlugFrameIid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr Uid kIParameterChangesIid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Uid kIParamValueQueueIid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
inline constexpr Uid kIEventListIid = makeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
inline constexpr Uid kIConnectionPointIid = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Uid kIHostApplicationIid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

}  // namespace vst3
