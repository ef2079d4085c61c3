// Speech of what the lesson shows: each new text line and prompt (console/transcript.h)
// said through espeak-ng, one after the other, by a thread of its own, so that speech
// never holds up the lesson. A new screen or the Esc key silences what is being said
// and drops what is queued.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "console/console.h"

namespace pc {

class SpeechQueue {
 public:
  // The synthesizer's name, looked for along PATH.
  static constexpr const char* kSynthesizer = "espeak-ng";

  // Nothing when the synthesizer is not on PATH.
  static std::unique_ptr<SpeechQueue> Start();
  explicit SpeechQueue(std::string synthesizer_path);
  // Lets what is queued be said, then ends.
  ~SpeechQueue();
  SpeechQueue(const SpeechQueue&) = delete;
  SpeechQueue& operator=(const SpeechQueue&) = delete;

  // Queues a line (UTF-8) to be said after the ones before it.
  void Say(std::string text);
  // Silences the line being said and drops the queue.
  void Stop();

 private:
  void Run();

  std::string synthesizer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  pid_t speaking_ = -1;  // the synthesizer saying a line, until it has been waited for
  bool closing_ = false;
  std::thread worker_;
};

// The frontend `shown` with speech: the lines of each wait for the student are queued
// to `speech` as the wait starts.
std::unique_ptr<Frontend> WithSpeech(std::unique_ptr<Frontend> shown, std::unique_ptr<SpeechQueue> speech);

}  // namespace pc
