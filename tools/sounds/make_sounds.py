#!/usr/bin/env python3
"""Synthesises the game's sound effects as small WAV files.

Every sound is made from tones, chirps and noise bursts with a fixed random
seed, so each run writes the same bytes. Output: 22050 Hz, mono, 16-bit PCM.

Usage: make_sounds.py OUTPUT_FOLDER    writes every file into the folder
       make_sounds.py --list           prints the file names, one per line
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 22050
TAU = 2.0 * math.pi


def silence(seconds):
    return [0.0] * int(round(seconds * RATE))


def tone(freq, seconds, shape="sine", phase=0.0):
    """A steady tone; shape is sine, square, saw or triangle."""
    out = []
    for i in range(int(round(seconds * RATE))):
        p = (phase + freq * i / RATE) % 1.0
        if shape == "sine":
            v = math.sin(TAU * p)
        elif shape == "square":
            v = 1.0 if p < 0.5 else -1.0
        elif shape == "saw":
            v = 2.0 * p - 1.0
        else:
            v = 4.0 * abs(p - 0.5) - 1.0
        out.append(v)
    return out


def chirp(f0, f1, seconds, exponential=True):
    """A sine sweeping from f0 to f1."""
    n = int(round(seconds * RATE))
    out, phase = [], 0.0
    for i in range(n):
        t = i / max(n - 1, 1)
        f = f0 * (f1 / f0) ** t if exponential else f0 + (f1 - f0) * t
        phase += f / RATE
        out.append(math.sin(TAU * phase))
    return out


def noise(seconds, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(int(round(seconds * RATE)))]


def lowpass(samples, amount):
    """One-pole low-pass; amount in (0, 1], smaller is darker."""
    out, y = [], 0.0
    for x in samples:
        y += amount * (x - y)
        out.append(y)
    return out


def highpass(samples, amount):
    low = lowpass(samples, amount)
    return [x - l for x, l in zip(samples, low)]


def envelope(samples, attack, decay, curve=4.0):
    """Linear attack over `attack` seconds, then an exponential-ish decay
    over the rest reaching silence at the end."""
    n = len(samples)
    a = max(1, int(attack * RATE))
    out = []
    for i, x in enumerate(samples):
        if i < a:
            g = i / a
        else:
            t = (i - a) / max(n - a, 1)
            g = (1.0 - t) ** curve if decay else 1.0
        out.append(x * g)
    return out


def fade(samples, seconds):
    """Short fades at both ends so that nothing clicks."""
    n = len(samples)
    k = min(int(seconds * RATE), n // 2)
    out = list(samples)
    for i in range(k):
        g = i / k
        out[i] *= g
        out[n - 1 - i] *= g
    return out


def mix(*parts):
    n = max(len(p) for p in parts)
    out = [0.0] * n
    for p in parts:
        for i, x in enumerate(p):
            out[i] += x
    return out


def scale(samples, gain):
    return [x * gain for x in samples]


def concat(*parts):
    out = []
    for p in parts:
        out.extend(p)
    return out


def at(samples, offset_seconds, total_seconds):
    """Places the samples at an offset inside a silent stretch."""
    out = silence(total_seconds)
    start = int(offset_seconds * RATE)
    for i, x in enumerate(samples):
        if start + i < len(out):
            out[start + i] += x
    return out


def loopable(samples, seconds):
    """Cross-fades the tail into the head so the sound loops without a seam."""
    k = int(seconds * RATE)
    body = samples[:-k]
    tail = samples[-k:]
    for i in range(k):
        g = i / k
        body[i] = body[i] * g + tail[i] * (1.0 - g)
    return body


# ---------------------------------------------------------------- the sounds

def button2(rng):
    click = envelope(mix(tone(1250, 0.05), scale(tone(2500, 0.05), 0.3)), 0.002, True, 5.0)
    return click


def page_turn(rng):
    swish = lowpass(highpass(noise(0.28, rng), 0.05), 0.5)
    n = len(swish)
    shaped = [x * math.sin(math.pi * i / n) ** 1.5 for i, x in enumerate(swish)]
    return shaped


def points(rng):
    a = envelope(mix(tone(880, 0.14), scale(tone(1760, 0.14), 0.25)), 0.005, True, 2.0)
    b = envelope(mix(tone(1320, 0.26), scale(tone(2640, 0.26), 0.25)), 0.005, True, 2.5)
    return concat(a, b)


def finish(rng):
    notes = [523.25, 659.25, 783.99, 1046.5]
    parts = []
    for i, f in enumerate(notes):
        length = 0.5 if i == len(notes) - 1 else 0.13
        parts.append(envelope(mix(tone(f, length, "triangle"), scale(tone(2 * f, length), 0.2)), 0.006, True, 2.0))
    return concat(*parts)


def tile_unlock(rng):
    sweep = envelope(chirp(400, 1600, 0.35), 0.01, True, 1.5)
    sparkle = envelope(scale(chirp(2400, 3200, 0.12), 0.3), 0.002, True, 3.0)
    return mix(sweep, at(sparkle, 0.25, 0.4))


def tile_slide(rng):
    rumble = envelope(lowpass(noise(0.32, rng), 0.08), 0.03, True, 1.2)
    drop = envelope(scale(chirp(260, 110, 0.32), 0.6), 0.02, True, 1.5)
    return mix(scale(rumble, 2.5), drop)


def step_sidewalk(rng):
    return envelope(highpass(noise(0.06, rng), 0.2), 0.001, True, 6.0)


def step_road(rng):
    thud = envelope(tone(110, 0.08), 0.002, True, 4.0)
    grit = envelope(lowpass(noise(0.08, rng), 0.3), 0.001, True, 6.0)
    return mix(thud, scale(grit, 0.6))


def step_grass(rng):
    rustle = lowpass(highpass(noise(0.14, rng), 0.1), 0.35)
    n = len(rustle)
    return [x * math.sin(math.pi * i / n) for i, x in enumerate(rustle)]


def car_horn(rng):
    body = mix(lowpass(tone(415, 0.5, "square"), 0.25), lowpass(tone(523, 0.5, "square"), 0.25))
    return fade(envelope(body, 0.02, False), 0.03)


def bike_bell(rng):
    def strike():
        partials = [(2100, 1.0), (3350, 0.6), (5100, 0.3)]
        return envelope(mix(*[scale(tone(f, 0.35), g) for f, g in partials]), 0.001, True, 3.0)
    return mix(strike(), at(strike(), 0.18, 0.6))


def police_whistle(rng):
    n = int(0.6 * RATE)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        f = 2750 + 120 * math.sin(TAU * 28 * t)  # the pea's trill
        phase += f / RATE
        out.append(math.sin(TAU * phase) + 0.05 * rng.uniform(-1, 1))
    return fade(out, 0.02)


def pickup(rng):
    return envelope(mix(chirp(600, 1800, 0.15), scale(chirp(1200, 3600, 0.15), 0.25)), 0.003, True, 1.5)


def shove(rng):
    whoosh = lowpass(noise(0.22, rng), 0.15)
    n = len(whoosh)
    whoosh = [x * math.sin(math.pi * i / n) for i, x in enumerate(whoosh)]
    thump = at(envelope(tone(95, 0.12), 0.002, True, 3.0), 0.1, 0.22)
    return mix(scale(whoosh, 2.0), thump)


def bump(rng):
    return envelope(mix(chirp(140, 70, 0.16), scale(lowpass(noise(0.16, rng), 0.1), 0.8)), 0.002, True, 3.0)


def door(rng):
    n = int(0.32 * RATE)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        f = 170 + 40 * math.sin(TAU * 3.3 * t) + 15 * rng.uniform(-1, 1)  # a creaky hinge
        phase += f / RATE
        out.append(2.0 * (phase % 1.0) - 1.0)
    creak = fade(lowpass(out, 0.3), 0.03)
    thud = envelope(tone(80, 0.14), 0.002, True, 3.0)
    return concat(scale(creak, 0.6), thud)


def crossing_beep(rng):
    beep = fade(tone(1000, 0.08), 0.005)
    return concat(beep, silence(0.08), beep, silence(0.08), beep)


def splash(rng):
    body = envelope(lowpass(noise(0.5, rng), 0.45), 0.005, True, 2.5)
    drops = []
    for _ in range(6):
        f = rng.uniform(1200, 2600)
        drop = envelope(scale(chirp(f, f * 1.6, 0.04), 0.25), 0.001, True, 2.0)
        drops.append(at(drop, rng.uniform(0.08, 0.42), 0.5))
    return mix(body, *drops)


def ambient_traffic(rng):
    rumble = lowpass(noise(3.4, rng), 0.02)
    n = len(rumble)
    swell = [x * (0.7 + 0.3 * math.sin(TAU * 0.6 * i / RATE)) for i, x in enumerate(rumble)]
    hum = scale(tone(62, 3.4), 0.05)
    return loopable(mix(scale(swell, 6.0), hum), 0.4)


def ambient_park(rng):
    wind = lowpass(lowpass(noise(3.4, rng), 0.05), 0.3)
    gust = [x * (0.6 + 0.4 * math.sin(TAU * 0.35 * i / RATE + 1.0)) for i, x in enumerate(wind)]
    return loopable(scale(gust, 5.0), 0.4)


def ambient_birds(rng):
    total = 3.0
    out = silence(total)
    t = 0.15
    while t < total - 0.3:
        f = rng.uniform(2800, 4200)
        for k in range(rng.randint(2, 4)):
            up = envelope(chirp(f, f * rng.uniform(1.2, 1.5), 0.05), 0.004, True, 2.0)
            out = mix(out, at(scale(up, 0.5), t + k * 0.07, total))
        t += rng.uniform(0.5, 0.9)
    return fade(out, 0.05)


# File name, maker, random seed. Names follow the sound ids ("tile unlock" is
# "tile_unlock.wav").
SOUNDS = [
    ("button2.wav", button2, 101),
    ("page_turn.wav", page_turn, 102),
    ("points.wav", points, 103),
    ("finish.wav", finish, 104),
    ("tile_unlock.wav", tile_unlock, 105),
    ("tile_slide.wav", tile_slide, 106),
    ("step_sidewalk.wav", step_sidewalk, 201),
    ("step_road.wav", step_road, 202),
    ("step_grass.wav", step_grass, 203),
    ("car_horn.wav", car_horn, 204),
    ("bike_bell.wav", bike_bell, 205),
    ("police_whistle.wav", police_whistle, 206),
    ("pickup.wav", pickup, 207),
    ("shove.wav", shove, 208),
    ("bump.wav", bump, 209),
    ("door.wav", door, 210),
    ("crossing_beep.wav", crossing_beep, 211),
    ("splash.wav", splash, 212),
    ("ambient_traffic.wav", ambient_traffic, 301),
    ("ambient_park.wav", ambient_park, 302),
    ("ambient_birds.wav", ambient_birds, 303),
]

PEAK = 0.7  # of full scale, leaving room for several sounds at once


def to_pcm16(samples):
    top = max((abs(x) for x in samples), default=0.0)
    gain = PEAK / top if top > 0 else 0.0
    return b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, x * gain)) * 32767))) for x in samples)


def write_wav(path, samples):
    tmp = path + ".tmp"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(to_pcm16(samples))
    os.replace(tmp, path)


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        for name, _, _ in SOUNDS:
            print(name)
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, maker, seed in SOUNDS:
        write_wav(os.path.join(folder, name), maker(random.Random(seed)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
