#!/usr/bin/env python3
"""Writes the alert chime ding.wav: a short bell-like tone, 22.05 kHz mono 16-bit."""
import math
import struct
import sys
import wave

RATE = 22050
SECONDS = 0.45

def main(path):
    frames = bytearray()
    for i in range(int(RATE * SECONDS)):
        t = i / RATE
        attack = min(1.0, t / 0.005)
        sample = attack * (0.6 * math.exp(-t * 7) * math.sin(2 * math.pi * 880 * t)
                           + 0.3 * math.exp(-t * 11) * math.sin(2 * math.pi * 1320 * t)
                           + 0.1 * math.exp(-t * 16) * math.sin(2 * math.pi * 2640 * t))
        frames += struct.pack('<h', int(sample * 0.8 * 32767))
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))

if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'ding.wav')
