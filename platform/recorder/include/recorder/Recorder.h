// The recording library: records the pictures of a frame source (the engine's composed output
// picture, which the engine reads from its frame channel as a camera device would) and the sound
// the engine's audio player mixes, into an H.264/AAC file (the container follows the file name's
// extension; FLV when it names none). The file is written as it goes (an MP4 in fragments of half a
// second), so a process that dies mid-way leaves it readable up to about a second before.
//
// Threads: Start, Stop and the destructor on one thread at a time (the engine's user-interface
// thread). The library runs two threads of its own while recording: one reads the frame source,
// one encodes and writes the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#define RECORDER_API __attribute__((visibility("default")))

// Where a recorder takes its pictures: 24-bit bottom-up rows, each padded to a multiple of 4 bytes.
// Threads: Open and Close on the thread of Start and Stop; Read on the recorder's reader thread,
// only between an Open that succeeded and its Close.
class IRecorderFrameSource {
 public:
  // Readies pictures of width x height; false when the source cannot give that size.
  virtual bool Open(int width, int height) = 0;
  // Copies the newest picture into frame. May wait while its producer writes; leaves frame as it is
  // when there is no picture.
  virtual void Read(uint8_t* frame, int width, int height) = 0;
  virtual void Close() = 0;
  virtual ~IRecorderFrameSource() = default;
};

class RECORDER_API Recorder {
 public:
  // Records the pictures of `pictures`; without a source every Start fails. When the file refuses a
  // write (a size limit, a full disk), the recording ends by itself: the file keeps what it held
  // after its last whole packet (an FLV with that length as its duration), and onWriteFailure runs
  // on the recorder's writer thread once the file is closed, with the recording's number (1 for the
  // recorder's first Start that succeeded, counting those that did). It must not call Start or Stop.
  explicit Recorder(std::unique_ptr<IRecorderFrameSource> pictures,
                    std::function<void(uint32_t recording)> onWriteFailure = {});
  // Stops a running recording first.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Starts recording width x height at fps frames a second into filePath (created or replaced),
  // the file's title metadata being `title`. Bit rates are in bits a second and the key-frame
  // interval in frames; 0 or less picks a default. An empty or null audioDevice records no sound;
  // otherwise the sound is the engine's mix, whatever device is named. False, with nothing left
  // running, when a recording runs already, filePath is empty, the size is below 2 x 2 or the
  // source refuses it, fps is outside 1..120, another recorder of the process takes the mix, or the
  // file cannot be created or refuses its header. A recording that its file ended is cleared first.
  bool Start(const wchar_t* title, int width, int height, int fps, int videoBitRate, int keyFrameInterval,
             const wchar_t* audioDevice, int audioBitRate, const wchar_t* filePath);

  // Ends the recording. When it returns, the file is complete and closed, no thread of the
  // recording runs and the source is closed. The file is completed before the wait for the reader,
  // so a source that waits on its producer delays Stop's return but not the file. Harmless when nothing
  // records, and when called twice.
  void Stop();

  // False from the moment a recording ended by itself.
  bool IsRecording() const;
  // How much of the recording (seconds of pictures) the recorder has handed to its file so far: on a
  // loaded machine it trails the clock and catches up later. 0 when nothing was started.
  double RecordedSeconds() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The audio player hands every block it mixes to the recorder: interleaved samples of an FFmpeg
// sample format (packed), `channels` channels at sampleRate. Called on the audio device's thread;
// returns at once when nothing records sound.
RECORDER_API void RecorderFeedMix(const void* samples, int sampleCount, int sampleFormat, int channels, int sampleRate);
