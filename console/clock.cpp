/*
 * Gives the date, the time of day and the seconds since midnight, either from the system's local
 * time or from a start moment plus elapsed seconds that only the caller moves on. The virtual
 * clock keeps its start date as a day number, so that running past midnight is plain integer
 * arithmetic before the date is formatted. Both clocks share the formatters and cut seconds since
 * midnight down to whole timer ticks. The two parsers check typed text and touch no clock.
 */
#include "console/clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace pc {
namespace {

// Day numbers of the proleptic Gregorian calendar (days since 1970-01-01).
long DaysFromCivil(int y, int m, int d) {
  // January and February count as the last months of the year before, which puts the leap day at
  // the end of a year. 1970-01-01 becomes day 306 of the year that began in March 1969, and the
  // result is 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // The correction terms take out the leap days before the division by 365. Day 0 has doe 135080,
  // and (135080 - 92 + 3 - 0) / 365 gives 369, which with era 4 leads back to 1970.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::string FormatDate(int y, int m, int d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", m, d, y);
  return buf;
}

std::string FormatTime(double seconds) {
  long s = static_cast<long>(seconds);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", (s / 3600) % 24, (s / 60) % 60, s % 60);
  return buf;
}

// The PC's timer ticks about 18.2 times a second; its clock reads in whole ticks.
double ToTicks(double seconds) {
  constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
  // Rounds down to the last tick reached: 1.0 s is 18.2 ticks, kept as 18, or about 0.989 s.
  return std::floor(seconds * kTicksPerSecond) / kTicksPerSecond;
}

std::tm LocalNow(double* fraction) {
  // One reading supplies both the whole seconds and the fraction; two readings could fall on
  // either side of a second.
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  if (fraction) {
    auto since = now.time_since_epoch();
    *fraction = std::chrono::duration<double>(since).count() -
                static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
  }
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

double RealClock::now_s() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double RealClock::SecondsSinceMidnight() const {
  double fraction = 0;
  std::tm tm = LocalNow(&fraction);
  return ToTicks(tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + fraction);
}

std::string RealClock::DateText() const {
  std::tm tm = LocalNow(nullptr);
  return FormatDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// The time of day reads in whole seconds, not in the timer's ticks: a clock set to a
// whole second shows that second.
std::string RealClock::TimeText() const {
  double fraction = 0;
  std::tm tm = LocalNow(&fraction);
  return FormatTime(tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec);
}

VirtualClock::VirtualClock(int year, int month, int day, double seconds_since_midnight)
    : days_from_civil_(DaysFromCivil(year, month, day)), start_seconds_(seconds_since_midnight) {}

VirtualClock::VirtualClock() {
  double fraction = 0;
  std::tm tm = LocalNow(&fraction);
  days_from_civil_ = DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  start_seconds_ = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + fraction;
}

double VirtualClock::SecondsSinceMidnight() const {
  return ToTicks(std::fmod(start_seconds_ + elapsed_s_, 86400.0));
}

std::string VirtualClock::DateText() const {
  // Whole days since the start date: 86390 s at the start plus 20 s elapsed is one day on, while
  // the time of day wraps to 10 s.
  long day = days_from_civil_ + static_cast<long>((start_seconds_ + elapsed_s_) / 86400.0);
  int y, m, d;
  CivilFromDays(day, y, m, d);
  return FormatDate(y, m, d);
}

std::string VirtualClock::TimeText() const {
  return FormatTime(std::fmod(start_seconds_ + elapsed_s_, 86400.0));
}

void VirtualClock::Advance(double seconds) {
  // Zero and negative steps are ignored, so that now_s() never runs backwards.
  if (seconds > 0) elapsed_s_ += seconds;
}

bool ParseClockText(const std::string& text, double& seconds_since_midnight) {
  int h, m, s;
  char tail;
  // The %c matches only when something follows the seconds, so a count of exactly 3 means that the
  // text ended there.
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail) != 3) return false;
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
  seconds_since_midnight = h * 3600.0 + m * 60.0 + s;
  return true;
}

bool ParseDateText(const std::string& text, int& year, int& month, int& day) {
  char tail;
  // The fields are stored as they are read, so the caller's variables may have changed even when
  // the result is false.
  if (std::sscanf(text.c_str(), "%2d-%2d-%4d%c", &month, &day, &year, &tail) != 3) return false;
  if (month < 1 || month > 12 || day < 1 || year < 1980 || year > 2099) return false;
  // February is listed with 29 days; the leap year test below then refuses the 29th in other
  // years. The month was checked above, which keeps the index in range.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

}  // namespace pc
