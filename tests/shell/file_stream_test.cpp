/*
 * Exercises an IBStream over a platform file handle, alone and as the carrier of a kit for
 * writeState and readState. The fixture's create and open work on one path in a temporary folder
 * and return bare handles. A test that wraps such a handle in a stack FileStream closes it itself
 * after the last stream call. A stream from createFileStream instead owns its handle and closes it
 * when its count reaches zero. Many out parameters are preset to odd values, so that it shows
 * whether a call wrote them.
 */
#include "shell/file_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/sample_slots.h"
#include "kit/state_stream.h"
#include "support/temp_dir.h"
#include "vst3/ids.h"

#if defined(_WIN32)
#include "platform/win32/win32_api.h"
#else
#include <fcntl.h>
#endif

namespace {

using quor::FileStream;
using quor::Sample;
using quor::kNullFile;
using quor::test::platformPath;
using quor::test::TempDir;
using namespace vst3;

using quor::EnginePtr;
EnginePtr makeEngine() { return quor::newEngine(); }

// Tells whether the handle is still open, in a different way per platform. On Windows it tries to
// delete the file, so a false answer has also removed it. Elsewhere fcntl fails on a closed
// descriptor; ask before another file is opened, since the system may reuse the number.
bool handleIsOpen(quor::FileHandle file, const std::filesystem::path& path) {
#if defined(_WIN32)
  // Our handles share reading only, so the file cannot be deleted while one is open.
  (void)file;
  const bool deleted = win32::DeleteFileW(platformPath(path).c_str()) != 0;
  return !deleted;
#else
  (void)path;
  return ::fcntl(file, F_GETFD) != -1;
#endif
}

const char* iid(const Uid& id) { return reinterpret_cast<const char*>(id.bytes); }

class FileStreamTest : public ::testing::Test {
 protected:
  // Remembers the path so that open can read the same file back. EXPECT is used because
  // googletest's fatal assertions cannot stand in a function that returns a value.
  quor::FileHandle create(const char* name) {
    path = dir.file(name);
    const quor::FileHandle file = quor::createFileForWriting(platformPath(path).c_str());
    EXPECT_NE(file, kNullFile);
    return file;
  }
  quor::FileHandle open() {
    const quor::FileHandle file = quor::openFileForReading(platformPath(path).c_str());
    EXPECT_NE(file, kNullFile);
    return file;
  }

  TempDir dir;
  std::filesystem::path path;
};

TEST(FileStreamNoHandle, EveryCallFailsAndReportsNothingMoved) {
  FileStream stream(kNullFile);
  char buffer[8] = {};
  int32 count = 99;
  EXPECT_EQ(stream.read(buffer, 8, &count), kResultFalse);
  EXPECT_EQ(count, 0);
  count = 99;
  EXPECT_EQ(stream.write(buffer, 8, &count), kResultFalse);
  EXPECT_EQ(count, 0);
  int64 position = 77;
  EXPECT_EQ(stream.seek(0, kIBSeekSet, &position), kResultFalse);
  EXPECT_EQ(stream.tell(&position), kResultFalse);
  EXPECT_EQ(stream.read(buffer, 8, nullptr), kResultFalse);
}

TEST_F(FileStreamTest, NegativeCountsAndUnknownSeekModesFail) {
  const quor::FileHandle file = create("negative.bin");
  FileStream stream(file);
  char buffer[16] = "0123456789";
  int32 count = 99;
  EXPECT_EQ(stream.read(buffer, -1, &count), kResultFalse);
  EXPECT_EQ(count, 0);
  count = 99;
  EXPECT_EQ(stream.write(buffer, -5, &count), kResultFalse);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(stream.write(buffer, 10, &count), kResultOk);
  EXPECT_EQ(count, 10);
  // 0, 1 and 2 are the known seek modes, so 3 is the first beyond them. The failed calls leave
  // both the result and the position alone: tell still gives 10, the bytes written before.
  for (int32 mode : {3, -1, 1000}) {
    int64 result = -7;
    EXPECT_EQ(stream.seek(0, mode, &result), kResultFalse) << mode;
    EXPECT_EQ(result, -7);
  }
  int64 position = 0;
  ASSERT_EQ(stream.tell(&position), kResultOk);
  EXPECT_EQ(position, 10);
  EXPECT_EQ(stream.seek(-1, kIBSeekSet, nullptr), kResultFalse);
  EXPECT_EQ(stream.tell(nullptr), kResultOk);
  quor::closeFile(file);
}

TEST_F(FileStreamTest, KitWrittenAndReadThroughLocalStreams) {
  EnginePtr source = makeEngine();
  {
    const quor::FileHandle file = create("empty.quorkit");
    FileStream stream(file);
    ASSERT_TRUE(quor::writeState(*source, &stream));
    int64 position = 0;
    ASSERT_EQ(stream.tell(&position), kResultOk);
    EXPECT_EQ(position, 116876);
    // writeState must not keep a reference, since the stream lives on the stack.
    EXPECT_EQ(stream.refCount.load(), 1);
    quor::closeFile(file);
  }
  EXPECT_EQ(std::filesystem::file_size(path), 116876u);

  EnginePtr target = makeEngine();
  Sample* sample = quor::createSample(4, 44100.0);
  // Slot 2 is filled first to show that loading a kit without samples empties it rather than
  // leaving the old sample.
  quor::publishSample(*target, 2, sample);
  const quor::FileHandle file = open();
  FileStream stream(file);
  ASSERT_TRUE(quor::readState(*target, &stream));
  EXPECT_EQ(target->sampleSlots[2].load(), nullptr);
  // The end of the file is a successful read of nothing.
  char byte = 0;
  int32 count = 99;
  EXPECT_EQ(stream.read(&byte, 1, &count), kResultOk);
  EXPECT_EQ(count, 0);
  int64 position = 0;
  // Four back from the end is 116876 - 4 = 116872, and 2 further from there is 116874.
  ASSERT_EQ(stream.seek(-4, kIBSeekEnd, &position), kResultOk);
  EXPECT_EQ(position, 116872);
  ASSERT_EQ(stream.seek(2, kIBSeekCur, &position), kResultOk);
  EXPECT_EQ(position, 116874);
  quor::closeFile(file);
}

TEST_F(FileStreamTest, TruncatedKitFileIsRefused) {
  EnginePtr source = makeEngine();
  quor::publishSample(*source, 15, quor::createSample(1000, 48000.0));
  const quor::FileHandle written = create("cut.quorkit");
  {
    FileStream stream(written);
    ASSERT_TRUE(quor::writeState(*source, &stream));
  }
  quor::closeFile(written);
  // The handle is closed before the file is cut. One byte short is enough for a refusal, and the
  // sample already in the target's slot 15 must survive it.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);

  EnginePtr target = makeEngine();
  Sample* kept = quor::createSample(4, 44100.0);
  quor::publishSample(*target, 15, kept);
  const quor::FileHandle file = open();
  FileStream stream(file);
  EXPECT_FALSE(quor::readState(*target, &stream));
  EXPECT_EQ(target->sampleSlots[15].load(), kept);
  quor::closeFile(file);
}

TEST_F(FileStreamTest, QueryInterfaceOffersOnlyFUnknownAndIBStream) {
  const quor::FileHandle file = create("query.bin");
  FileStream stream(file);
  void* obj = &stream;
  EXPECT_EQ(stream.queryInterface(iid(kIBStreamIid), &obj), kResultOk);
  EXPECT_EQ(obj, static_cast<IBStream*>(&stream));
  EXPECT_EQ(stream.refCount.load(), 2);
  obj = nullptr;
  EXPECT_EQ(stream.queryInterface(iid(kFUnknownIid), &obj), kResultOk);
  EXPECT_EQ(obj, static_cast<IBStream*>(&stream));
  EXPECT_EQ(stream.refCount.load(), 3);
  // A failed query must null the pointer and add no reference, so the count stays at the 3 reached
  // by the two successful ones.
  for (const Uid* other : {&kISizeableStreamIid, &kIComponentIid}) {
    obj = &stream;
    EXPECT_EQ(stream.queryInterface(iid(*other), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
  obj = &stream;
  EXPECT_EQ(stream.queryInterface(nullptr, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(stream.queryInterface(iid(kIBStreamIid), nullptr), kInvalidArgument);
  EXPECT_EQ(stream.refCount.load(), 3);
  quor::closeFile(file);
}

TEST_F(FileStreamTest, HeapStreamClosesItsHandleWhenReleasedToZero) {
  const quor::FileHandle file = create("owned.bin");
  FileStream* stream = quor::createFileStream(file);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->addRef(), 2u);
  // A release that isn't the last leaves the handle open, so the write still succeeds.
  EXPECT_EQ(stream->release(), 1u);
  char data[4] = {1, 2, 3, 4};
  int32 count = 0;
  EXPECT_EQ(stream->write(data, 4, &count), kResultOk);
  EXPECT_TRUE(handleIsOpen(file, path));
  EXPECT_EQ(stream->release(), 0u);
  EXPECT_FALSE(handleIsOpen(file, path));
}

TEST_F(FileStreamTest, FullDiskFailsTheKitWrite) {
  const quor::FileHandle file = quor::createFileForWriting(platformPath("/dev/full").c_str());
  // /dev/full is a Linux device that opens but fails writes with a full-disk error; the test is
  // skipped where it cannot be opened.
  if (file == kNullFile) GTEST_SKIP() << "no /dev/full";
  EnginePtr source = makeEngine();
  FileStream stream(file);
  EXPECT_FALSE(quor::writeState(*source, &stream));
  quor::closeFile(file);
}

TEST(FileOpening, MissingFilesAndFoldersGiveNoHandle) {
  TempDir dir;
  EXPECT_EQ(quor::openFileForReading(platformPath(dir.file("missing.quorkit")).c_str()), kNullFile);
  // Creating a file does not create its parent folder.
  EXPECT_EQ(quor::createFileForWriting(platformPath(dir.file("no-such-folder/kit.quorkit")).c_str()), kNullFile);
}

}  // namespace
