// Output devices: where messages end up. COutputDevice formats and hands a line to
// WriteLine; COutputDeviceFile is the log file (tnh.log), written through an Archive and
// flushed after every line so the log survives a crash up to its last line. CConsole is
// the base of the two consoles (game console, dedicated server's system console).
#pragma once

#include "common/Archive.h"

class COutputDevice
{
public:
    virtual void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void WriteLine(const char* text) = 0;
    virtual ~COutputDevice() = default;
};

class COutputDeviceFile : public COutputDevice
{
public:
    bool timestamps = true;

    bool Open(const char* path);
    void Close();
    bool IsOpen() const;
    void WriteLine(const char* text) override;
    ~COutputDeviceFile() override { Close(); }

private:
    void WriteStamp(const char* label);
    Archive archive;
};

class CConsole : public COutputDevice
{
public:
    static constexpr int INPUT_LINE_SIZE = 1024;

    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    virtual void Tick(float seconds) = 0;
    virtual void Clear() = 0;

protected:
    char input[INPUT_LINE_SIZE] = {};
    int inputLength = 0;
};
