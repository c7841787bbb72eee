// Decodes the complete bytes of a FLAC file into a new sample: interleaved
// stereo 32-bit float frames at the stream's rate, mono in both channels,
// each integer scaled by 2^-(bits - 1) exactly as the WAV reader scales a
// sample of the same width. decodeAudioFile calls this for "fLaC" files.
//
// Every frame's header checksum (CRC-8) and frame checksum (CRC-16) is
// checked, and the stream's MD5 signature of its audio when it has one. A
// file that fails any of them, ends early, or breaks the format anywhere is
// refused with one of the texts below; nothing of it is kept.
#pragma once
#include <cstddef>
#include <cstdint>

#include "samples/sample.h"

namespace quor {

inline constexpr char kFlacDamagedMessage[] = "Damaged FLAC file: a frame breaks the format.";
inline constexpr char kFlacChecksumMessage[] = "Damaged FLAC file: a frame fails its checksum.";
inline constexpr char kFlacSignatureMessage[] = "Damaged FLAC file: the audio does not match its MD5 signature.";
inline constexpr char kFlacTruncatedMessage[] = "Damaged FLAC file: it ends before its last frame.";

// [any-thread] Whether the bytes start a FLAC stream: "fLaC", possibly after
// an ID3v2 tag.
bool isFlacFile(const std::uint8_t* bytes, std::size_t length);

// kSkipChecksums exists for the fuzz target, so that changed bytes reach
// the frame decoding behind the checksums; the product always checks all.
enum class FlacChecks { kAll, kSkipChecksums };

// [ui-thread] A new sample with one reference, or null with a message in
// `message` (at least kDecoderMessageBytes bytes): the unsupported-file text
// for what is no FLAC stream we take (more than two channels, a rate outside
// 8-192 kHz), the length or memory text of decodeAudioFile, or one of the
// damaged-file texts above. A longer stream is signed (MD5) on a second,
// short-lived thread while it is decoded; the call returns once both are
// done.
Sample* decodeFlacFile(const std::uint8_t* bytes, std::size_t length, char* message,
                       FlacChecks checks = FlacChecks::kAll);

}  // namespace quor
