/*
 * Packs a file's modification time into the DOS date and time word, in local time, and unpacks
 * such a word back onto a file. The date sits in the high 16 bits and the time in the low 16.
 */
#include "backup/archive_internal.h"

#include <chrono>
#include <ctime>

namespace backup {

namespace {
std::tm localParts(std::time_t t) {
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &t);
#else
    localtime_r(&t, &parts);
#endif
    return parts;
}
} // namespace

std::uint32_t dosTimeOf(const std::filesystem::path& file) {
    std::error_code ec;
    auto ft = std::filesystem::last_write_time(file, ec);
    // An unreadable time gives 0.
    if (ec) return 0;
    auto sys = std::chrono::file_clock::to_sys(ft);
    auto tm = localParts(std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys)));
    int year = tm.tm_year + 1900;
    // The packed form spans 1980 to 2107.
    if (year < 1980) return (1u << 5 | 1u) << 16;
    // Later years clamp to 2107-12-31 23:58:58, since the seconds field holds 29 and counts in
    // steps of two.
    if (year > 2107) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    // Worked example: 2024-03-15 gives (44 << 9) | (3 << 5) | 15 = 22639.
    std::uint32_t date = std::uint32_t(year - 1980) << 9 | std::uint32_t(tm.tm_mon + 1) << 5 |
                         std::uint32_t(tm.tm_mday);
    // Seconds are halved, so an odd second is lost: 13:45:31 stores 15 and restores as 13:45:30.
    std::uint32_t time = std::uint32_t(tm.tm_hour) << 11 | std::uint32_t(tm.tm_min) << 5 |
                         std::uint32_t(tm.tm_sec / 2);
    return date << 16 | time;
}

void setDosTime(const std::filesystem::path& file, std::uint32_t dosTime) {
    std::tm tm{};
    std::uint32_t date = dosTime >> 16, time = dosTime & 0xFFFF;
    tm.tm_year = int(date >> 9) + 80;
    tm.tm_mon = int(date >> 5 & 15) - 1;
    tm.tm_mday = int(date & 31);
    tm.tm_hour = int(time >> 11);
    tm.tm_min = int(time >> 5 & 63);
    tm.tm_sec = int(time & 31) * 2;
    // Setting this to -1 lets mktime decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1)) return; // a value no calendar holds: keep the file's own time
    auto sys = std::chrono::system_clock::from_time_t(t);
    std::error_code ec;
    std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(sys), ec);
}

} // namespace backup
