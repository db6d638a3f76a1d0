#!/usr/bin/env python3
"""Makes the audio fixtures and the default sounds and music (needs oggenc).

tests/audio/data: stereo_1s.ogg (44100 Hz stereo, 1 s), mono_short.ogg (22050 Hz mono,
0.25 s, shorter than one stream buffer). data/sounds: click.wav, chime.wav.
data/music: theme.ogg (22050 Hz mono, 4 s). Run from anywhere; it writes in place.
"""
import math
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", "..", ".."))


def wav_bytes(rate, channels, frames):
    data = b"".join(struct.pack("<" + "h" * channels, *f) for f in frames)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1,
                         channels, rate, rate * channels * 2, channels * 2, 16, b"data",
                         len(data))
    return header + data


def tone(rate, seconds, freqs, channels, level=0.5, decay=0.0):
    n = int(rate * seconds)
    frames = []
    for i in range(n):
        t = i / rate
        env = math.exp(-decay * t) if decay else 1.0
        # Short fades at both ends keep the edges click-free.
        edge = min(1.0, i / (0.005 * rate), (n - 1 - i) / (0.005 * rate))
        v = sum(math.sin(2 * math.pi * f * t) for f in freqs) / len(freqs)
        s = int(32767 * level * env * edge * v)
        frames.append((s,) * channels)
    return frames


def melody(rate, notes, step):
    frames = []
    for f in notes:
        frames += tone(rate, step, [f, f * 1.5], 1, level=0.4, decay=2.0)
    return frames


def ogg(path, rate, channels, frames, quality):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.wav")
        with open(src, "wb") as f:
            f.write(wav_bytes(rate, channels, frames))
        subprocess.run(["oggenc", "-Q", "-q", str(quality), "--resample", str(rate), "-o", path,
                        src], check=True)


def main():
    ogg(os.path.join(HERE, "stereo_1s.ogg"), 44100, 2, tone(44100, 1.0, [440], 2), -1)
    ogg(os.path.join(HERE, "mono_short.ogg"), 22050, 1, tone(22050, 0.25, [660], 1), -1)
    with open(os.path.join(TOP, "data", "sounds", "click.wav"), "wb") as f:
        f.write(wav_bytes(22050, 1, tone(22050, 0.04, [1800], 1, level=0.6, decay=60.0)))
    with open(os.path.join(TOP, "data", "sounds", "chime.wav"), "wb") as f:
        f.write(wav_bytes(11025, 1, tone(11025, 0.3, [880, 1320], 1, level=0.5, decay=9.0)))
    notes = [392.0, 440.0, 523.25, 440.0, 392.0, 329.63, 293.66, 329.63]
    ogg(os.path.join(TOP, "data", "music", "theme.ogg"), 22050, 1, melody(22050, notes, 0.5), -1)


if __name__ == "__main__":
    main()
