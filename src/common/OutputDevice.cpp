/*
 * Formats messages and writes them to a log file line by line. Printf builds the text on the stack
 * and passes it to the device's own WriteLine, which for a file goes to the archive. The archive's
 * writing flag doubles as the open state, so text sent while it is false is dropped.
 */
#include "common/OutputDevice.h"

#include "common/Messages.h"

#include <cstdio>
#include <cstring>
#include <ctime>

void COutputDevice::Printf(const char* format, ...)
{
    // vsnprintf cuts a longer message to DEVICE_BUFFER_SIZE - 1 characters and still ends it with
    // a zero.
    char buffer[DEVICE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    WriteLine(buffer);
}

bool COutputDeviceFile::Open(const char* path)
{
    if (!archive.Open(path, false, false))
        return false;
    if (timestamps)
        WriteStamp("Log file open: ");
    return true;
}

bool COutputDeviceFile::IsOpen() const
{
    return archive.writing;
}

void COutputDeviceFile::Close()
{
    if (!archive.writing)
        return;
    // The stamp has to precede archive.Close, because WriteLine needs an open archive.
    if (timestamps)
        WriteStamp("Log file close: ");
    archive.Close();
}

// month/day/year hours:minutes:seconds, every field but the year in two digits.
void COutputDeviceFile::WriteStamp(const char* label)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char line[128];
    // tm_mon counts from 0 and tm_year from 1900, so 0 and 100 print as 01 and 2000.
    std::snprintf(line, sizeof(line), "%s%02d/%02d/%04d %02d:%02d:%02d", label, local.tm_mon + 1,
                  local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    WriteLine(line);
}

void COutputDeviceFile::WriteLine(const char* text)
{
    if (!archive.writing)
        return;
    // File::WriteLine stops at the first line feed, so a message is one log line.
    archive.SerializeLine(const_cast<char*>(text), 0);
    archive.Flush();
}
