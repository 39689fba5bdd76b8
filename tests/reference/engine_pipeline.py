"""The engine's whole block pipeline recomputed with numpy and scipy, from the raw input stream.

Parameters (key=value): fs, channels, window (s), step (s), taper (percent), montage (per channel
"index:reference:scale", joined by ","), meditation and concentration (channel lists "0,1,2"),
norm (the normaliser's eleven constructor values low,top,lowMin,lowMax,historySizeLow,topMin,
topMax,historySizeTop,historySize,smoothing,limitTo100, joined by ",").

Arrays (float32, through signal_io): input (the device channels one after another), filtered
(ours, montage channels one after another), spectra (ours: per update, per channel, the bins),
percents (ours: per update, per channel alpha beta gamma delta theta), amplitude and quality
(ours: per update, per channel), meditation and concentration (ours: per update value, low, top,
level).

The reference: montage channel = (input[index] - input[reference]) * scale; filters in double
precision: scipy Butterworth high-pass 2 Hz and low-pass 40 Hz (order 4, second-order sections),
then the notch at 50 Hz with bandwidth 1 Hz (R = 1 - 3 bw / fs, zeros on the unit circle, unity
gain at 0 Hz); spectra of every window (window s long, moved by step s) as 2 |rfft((x - mean) *
taper, NFFT)| / N with a periodic Tukey taper of alpha = L / N (L = trunc(2 N taper/100)) scaled
by N / sum(taper); band percent = 100 * sum over [first bin >= low, first bin >= high) / sum of
all bins; amplitude = sqrt(sum of all bins); quality from the amplitude (below 10: a / 0.1
truncated, 10..30: 100, above: falling to 0 at 50); index inputs = mean alpha (meditation) or
mean beta - theta (concentration) of the listed channels whose quality is above 80, through the
adaptive normaliser emulated in float32.

Replies: filtered_error (largest difference / largest reference value), spectrum_error (largest
difference / largest reference bin), percent_error (percentage points), amplitude_error
(relative), quality_mismatches (count), index_value_error, index_threshold_error,
index_level_error (largest differences over both indexes), updates (count of spectrum updates).
"""
import numpy as np
import scipy.signal as ss

from signal_io import read_request, reply

f32 = np.float32
BANDS = [("alpha", 8, 14), ("beta", 14, 35), ("gamma", 35, 50), ("delta", 0.5, 4), ("theta", 4, 8)]


def notch(fs, f0, bw):
    r = 1.0 - 3.0 * abs(bw) / fs
    w = 2.0 * np.pi * f0 / fs
    k = (1.0 - 2.0 * r * np.cos(w) + r * r) / (2.0 - 2.0 * np.cos(w))
    return [k, -2.0 * k * np.cos(w), k], [1.0, -2.0 * r * np.cos(w), r * r]


def filter_channel(x, fs):
    y = ss.sosfilt(ss.butter(4, 2.0, btype="highpass", fs=fs, output="sos"), x)
    y = ss.sosfilt(ss.butter(4, 40.0, btype="lowpass", fs=fs, output="sos"), y)
    b, a = notch(fs, 50.0, 1.0)
    return ss.lfilter(b, a, y)


def spectrum(x, fs, taper_percent):
    n = x.size
    nfft = 1 << int(np.ceil(np.log2(n)))
    length = int(2.0 * n * min(max(taper_percent / 100.0, 0.0), 0.5))
    taper = np.ones(n)
    if 0 < length <= n:
        taper = ss.windows.tukey(n, alpha=length / n, sym=False)
        taper *= n / taper.sum()
    amp = 2.0 * np.abs(np.fft.rfft((x - x.mean()) * taper, nfft)) / n
    return amp, np.arange(nfft // 2 + 1) * fs / nfft


def quality(a):
    if np.isnan(a):
        return 0
    if a < 10:
        return int(a / 0.1)
    if a <= 30:
        return 100
    return max(int((1.0 - (min(a, 50.0) - 30.0) / 20.0) * 100.0), 0)


class Normaliser:
    def __init__(self, low, top, low_min, low_max, n_low, top_min, top_max, n_top, n_hist,
                 smoothing, limit):
        self.low_min, self.low_max, self.top_min, self.top_max = map(f32, (low_min, low_max, top_min, top_max))
        self.n_low, self.n_top, self.n_hist = int(n_low), int(n_top), int(n_hist)
        self.smoothing = max(int(smoothing) & 0xFF, 1)
        self.limit = bool(limit)
        self.history = [f32(low), f32(top)] * ((self.n_hist + 1) // 2)
        self.low = max(f32(low), self.low_min)
        self.top = max(f32(top), self.top_min)
        self.buffer = []

    @staticmethod
    def side_mean(window, below):
        m = np.cumsum(window / f32(window.size), dtype=np.float32)[-1]
        chosen = window[window < m] if below else window[window >= m]
        if chosen.size == 0:
            return None
        return np.cumsum(chosen, dtype=np.float32)[-1] / f32(chosen.size)

    def add(self, value):
        v = f32(max(value, 0.0))
        if self.limit and v > 100:
            v = f32(100)
        self.history = (self.history + [v])[-self.n_hist:]
        h = np.array(self.history, dtype=np.float32)
        if h.size >= self.n_low:
            m = self.side_mean(h[-self.n_low:], True)
            if m is not None:
                self.low = min(self.low_max, max(self.low_min, m))
        if h.size >= self.n_top:
            m = self.side_mean(h[-self.n_top:], False)
            if m is not None:
                self.top = min(self.top_max, max(self.top_min, m))
        if self.top <= self.low:
            self.top = f32(float(self.low) + 0.01)
        r = (v - self.low) * f32(100) / (self.top - self.low)
        if self.limit and r > 100:
            r = f32(100)
        elif r < 0:
            r = f32(0)
        self.buffer = (self.buffer + [int(r)])[-self.smoothing:]
        return [v, self.low, self.top, sum(self.buffer) // len(self.buffer)]


def main():
    p, arr = read_request()
    fs = float(p["fs"])
    inputs = arr["input"].astype(np.float64).reshape(int(p["channels"]), -1)
    montage = [tuple(float(v) for v in m.split(":")) for m in p["montage"].split(",")]
    count = len(montage)

    filtered = []
    for index, reference, scale in montage:
        x = inputs[int(index)].copy()
        if reference >= 0:
            x -= inputs[int(reference)]
        filtered.append(filter_channel(x * f32(scale), fs))
    filtered = np.array(filtered)
    ours = arr["filtered"].astype(np.float64).reshape(count, -1)
    filtered_error = np.max(np.abs(ours - filtered)) / np.max(np.abs(filtered))

    n = int(round(fs * float(p["window"])))
    step = int(round(fs * float(p["step"])))
    starts = list(range(0, filtered.shape[1] - n + 1, step))
    updates = len(starts)
    bins = (1 << int(np.ceil(np.log2(n)))) // 2 + 1
    our_spectra = arr["spectra"].astype(np.float64).reshape(-1, count, bins)
    our_percents = arr["percents"].astype(np.float64).reshape(-1, count, 5)
    our_amplitude = arr["amplitude"].astype(np.float64).reshape(-1, count)
    our_quality = arr["quality"].astype(np.float64).reshape(-1, count)
    if our_spectra.shape[0] != updates:
        raise SystemExit(f"{our_spectra.shape[0]} spectrum updates, expected {updates}")

    channels = {"meditation": [int(c) for c in p["meditation"].split(",")],
                "concentration": [int(c) for c in p["concentration"].split(",")]}
    norm = [float(v) for v in p["norm"].split(",")]
    normalisers = {key: Normaliser(*norm) for key in channels}
    expected_index = {key: [] for key in channels}

    spectrum_error = percent_error = amplitude_error = 0.0
    mismatches = 0
    for u, start in enumerate(starts):
        partial = {key: [] for key in channels}
        for c in range(count):
            amp, freqs = spectrum(filtered[c, start:start + n], fs, float(p["taper"]))
            spectrum_error = max(spectrum_error, np.max(np.abs(our_spectra[u, c] - amp)) / np.max(amp))
            total = amp.sum()
            percents = []
            for _, low, high in BANDS:
                first = int(np.nonzero(freqs >= low)[0][0])
                end = int(np.nonzero(freqs >= high)[0][0])
                percents.append(100.0 * amp[first:end].sum() / total)
            percent_error = max(percent_error, np.max(np.abs(our_percents[u, c] - percents)))
            amplitude = np.sqrt(total)
            amplitude_error = max(amplitude_error, abs(our_amplitude[u, c] - amplitude) / amplitude)
            q = quality(amplitude)
            mismatches += int(q != our_quality[u, c])
            if q > 80:
                alpha, beta, theta = percents[0], percents[1], percents[4]
                if c in channels["meditation"]:
                    partial["meditation"].append(f32(alpha))
                if c in channels["concentration"]:
                    partial["concentration"].append(f32(f32(beta) - f32(theta)))
        for key in channels:
            if not partial[key]:
                raise SystemExit(f"update {u}: no channel feeds {key}; the stream must keep one")
            mean = np.cumsum(np.array(partial[key], dtype=np.float32), dtype=np.float32)[-1] / f32(len(partial[key]))
            expected_index[key].append(normalisers[key].add(mean))

    value_error = threshold_error = level_error = 0.0
    for key in channels:
        ours_index = arr[key].astype(np.float64).reshape(-1, 4)
        expected = np.array(expected_index[key], dtype=np.float64)
        if ours_index.shape != expected.shape:
            raise SystemExit(f"{key}: {ours_index.shape[0]} samples, expected {expected.shape[0]}")
        value_error = max(value_error, np.max(np.abs(ours_index[:, 0] - expected[:, 0])))
        threshold_error = max(threshold_error, np.max(np.abs(ours_index[:, 1:3] - expected[:, 1:3])))
        level_error = max(level_error, np.max(np.abs(ours_index[:, 3] - expected[:, 3])))

    reply(filtered_error=filtered_error, spectrum_error=spectrum_error, percent_error=percent_error,
          amplitude_error=amplitude_error, quality_mismatches=mismatches,
          index_value_error=value_error, index_threshold_error=threshold_error,
          index_level_error=level_error, updates=updates)


main()
