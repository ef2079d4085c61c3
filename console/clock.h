// The PC's clock: seconds since midnight, the date and the time of day. The real clock
// follows the system time; the virtual clock of the headless frontend moves only when
// the program waits, so that a lesson that pauses for minutes runs in milliseconds.
#pragma once

#include <string>

namespace pc {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds on a steady scale, for deadlines.
  virtual double now_s() const = 0;
  // Seconds since local midnight, to about 1/18 second as on the PC.
  virtual double SecondsSinceMidnight() const = 0;
  // "MM-DD-YYYY"
  virtual std::string DateText() const = 0;
  // "HH:MM:SS"
  virtual std::string TimeText() const = 0;
};

class RealClock final : public Clock {
 public:
  double now_s() const override;
  double SecondsSinceMidnight() const override;
  std::string DateText() const override;
  std::string TimeText() const override;
};

class VirtualClock final : public Clock {
 public:
  // Starts at the given local date and time.
  VirtualClock(int year, int month, int day, double seconds_since_midnight);
  // Starts at the real local date and time.
  VirtualClock();

  double now_s() const override { return elapsed_s_; }
  double SecondsSinceMidnight() const override;
  std::string DateText() const override;
  std::string TimeText() const override;

  void Advance(double seconds);
  void AdvanceTo(double now_s) {
    if (now_s > elapsed_s_) elapsed_s_ = now_s;
  }

 private:
  long days_from_civil_ = 0;     // the start date as a day number
  double start_seconds_ = 0;     // since midnight of that day
  double elapsed_s_ = 0;
};

// Parses "HH:MM:SS" and "MM-DD-YYYY" as the command line gives them.
bool ParseClockText(const std::string& text, double& seconds_since_midnight);
bool ParseDateText(const std::string& text, int& year, int& month, int& day);

}  // namespace pc
