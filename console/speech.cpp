/*
 * Adds speech to a frontend by wrapping it. SpeakingFrontend asks the transcript for lines as a
 * new wait starts and hands them to SpeechQueue, whose worker thread runs one synthesizer process
 * per line. Say and Stop run on the caller's thread and share the queue and the current process id
 * with the worker under one mutex. Apart from that, the wrapped frontend does the work.
 */
#include "console/speech.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "console/transcript.h"

extern char** environ;

namespace pc {
namespace {

// Walks PATH from left to right and returns the first regular file that may be executed.
// "/usr/bin::/opt" tries /usr/bin, the current folder and /opt.
std::optional<std::string> FindOnPath(std::string_view name) {
  const char* path_env = std::getenv("PATH");
  if (!path_env) return std::nullopt;
  std::string_view folders = path_env;
  for (;;) {
    const std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    if (folder.empty()) folder = ".";  // an empty PATH entry is the current folder
    const std::string candidate = folder + "/" + std::string(name);
    struct stat info {};
    // Folders can pass the X_OK test too, so the file type is checked as well.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

class SpeakingFrontend final : public Frontend {
 public:
  SpeakingFrontend(std::unique_ptr<Frontend> shown, std::unique_ptr<SpeechQueue> speech)
      : shown_(std::move(shown)), speech_(std::move(speech)) {}

  std::string_view name() const override { return shown_->name(); }
  void Present(Console& console) override { shown_->Present(console); }
  WaitResult WaitForInput(Console& console, const WaitRequest& request,
                          std::optional<double> deadline_s) override {
    if (request.start == WaitStart::New && !request.what.empty() && request.what != "frame") {
      // The lines are handled in order: a blank drops whatever was queued before it, while text
      // after it in the same batch is still said.
      for (TranscriptLine& line : transcript_.AtWait(console, request.what)) {
        if (line.kind == TranscriptLine::Kind::Blank) speech_->Stop();
        if (line.kind == TranscriptLine::Kind::Text) speech_->Say(std::move(line.text));
      }
    }
    const WaitResult result = shown_->WaitForInput(console, request, deadline_s);
    // Holds only looks, so the Esc key stays queued for whoever reads the keyboard next.
    if (console.keyboard().Holds(OrdinaryKey(keys::kEsc))) speech_->Stop();
    return result;
  }
  void Poll(Console& console) override { shown_->Poll(console); }
  Speaker* speaker() override { return shown_->speaker(); }
  void Beep() override { shown_->Beep(); }
  void Shutdown() override { shown_->Shutdown(); }

 private:
  std::unique_ptr<Frontend> shown_;
  // Declared after shown_, so it is destroyed first; its destructor blocks until the queued lines
  // have been said.
  std::unique_ptr<SpeechQueue> speech_;
  Transcript transcript_;
};

}  // namespace

std::unique_ptr<SpeechQueue> SpeechQueue::Start() {
  std::optional<std::string> path = FindOnPath(kSynthesizer);
  if (!path) return nullptr;
  return std::make_unique<SpeechQueue>(*path);
}

// worker_ is the last member, so the mutex, condition and queue that Run uses exist before the
// thread starts.
SpeechQueue::SpeechQueue(std::string synthesizer_path)
    : synthesizer_(std::move(synthesizer_path)), worker_([this] { Run(); }) {}

SpeechQueue::~SpeechQueue() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, or the worker could test its condition, miss the change and then sleep
    // through the notification.
    closing_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void SpeechQueue::Say(std::string text) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(text));
  }
  wake_.notify_all();
}

void SpeechQueue::Stop() {
  std::lock_guard lock(mutex_);
  queue_.clear();
  // The synthesizer is not waited for yet, so its process id cannot name another.
  if (speaking_ > 0) ::kill(speaking_, SIGTERM);
}

void SpeechQueue::Run() {
  for (;;) {
    std::string text;
    {
      // The lock is held from taking the line until speaking_ is set. Stop therefore cannot run in
      // the gap where a line is neither queued nor known by its process.
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      // An empty queue here means closing. With lines left the worker goes on, which is how the
      // destructor lets them finish.
      if (queue_.empty()) return;
      text = std::move(queue_.front());
      queue_.pop_front();
      // The text is one argument after "--", never a shell's: a line that starts with
      // "-" is said, not obeyed. The synthesizer neither reads the lesson's keys nor
      // writes on its screen.
      posix_spawn_file_actions_t files;
      posix_spawn_file_actions_init(&files);
      posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      std::vector<char*> argv = {const_cast<char*>(kSynthesizer), const_cast<char*>("--"), text.data(), nullptr};
      pid_t pid = -1;
      // A line whose synthesizer cannot be started is dropped, and the loop moves on to the next.
      if (posix_spawn(&pid, synthesizer_.c_str(), &files, nullptr, argv.data(), environ) != 0) pid = -1;
      posix_spawn_file_actions_destroy(&files);
      speaking_ = pid;
    }
    const pid_t pid = speaking_;  // only this thread sets it
    if (pid <= 0) continue;
    int status = 0;
    // Waiting for the process keeps lines from overlapping, and doing it without the lock lets Say
    // and Stop run meanwhile.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    speaking_ = -1;
  }
}

std::unique_ptr<Frontend> WithSpeech(std::unique_ptr<Frontend> shown, std::unique_ptr<SpeechQueue> speech) {
  return std::make_unique<SpeakingFrontend>(std::move(shown), std::move(speech));
}

}  // namespace pc
