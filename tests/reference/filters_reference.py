"""Independent references for the filters: scipy's Butterworth designs, firwin taps and the
notch's own b/a evaluated in numpy. Modes (parameter mode=):

butter  kind=lowpass|highpass orders=1,2,... fc fs; arrays x and, per order o, h<o> (impulse
        response) and y<o> (our output); replies carry the order as a suffix
notch   kind=bandstop|bandpass f0 bw fs;   arrays h, x, y
fir     kind=lowpass|highpass|bandpass|bandstop window=blackman|boxcar orders=... f1 f2 fs;
        arrays x and, per order o, taps<o> (ours, windowed) and y<o>
chain   fs; arrays x, y: high-pass 2 Hz (order 4), low-pass 40 Hz (order 4), notch 50 Hz

Replies: response_error (largest complex difference of the frequency responses),
output_error (largest output difference divided by max|x|), settled_error (largest output
difference over the second half divided by the largest output there: what is left of a signal
riding on a large offset), taps_error.
"""
import numpy as np
import scipy.signal as ss

from signal_io import read_request, reply

f32 = np.float32


def notch_ba(kind, fs, f0, bw):
    """The notch of the program: R = 1 - 3|bw|/fs, zero pair (band-stop) or unit peak (band-pass)
    at w = 2*pi*f0/fs, with R and K rounded to single precision."""
    r = float(f32(1.0 - 3.0 * abs(bw) / fs))
    w = 2.0 * np.pi * float(f32(f32(f0) / f32(fs)))
    r2 = float(f32(r) * f32(r))
    k = float(f32((1.0 - 2.0 * r * np.cos(w) + r2) / (2.0 - 2.0 * np.cos(w))))
    if kind == "bandstop":
        b = [k, -2.0 * k * np.cos(w), k]
    else:
        b = [1.0 - k, 2.0 * (k - r) * np.cos(w), r2 - k]
    a = [1.0, -2.0 * r * np.cos(w), r2]
    return np.array(b), np.array(a)


def butter_sos(kind, order, fc, fs):
    # An odd order designs the next even one.
    return ss.butter(order + order % 2, fc, btype=kind, output="sos", fs=fs)


def response_error(h, fs, reference):
    freqs = np.fft.rfftfreq(h.size, 1.0 / fs)
    ours = np.fft.rfft(h.astype(np.float64))
    return np.max(np.abs(ours - reference(freqs)))


def output_error(y, reference, x):
    return np.max(np.abs(y.astype(np.float64) - reference)) / np.max(np.abs(x))


def firwin_taps(kind, window, order, f1, f2, fs):
    numtaps = order + 1
    win = "blackman" if window == "blackman" else "boxcar"
    cutoff = {"lowpass": f1, "highpass": f2}.get(kind, [f1, f2])
    pass_zero = kind in ("lowpass", "bandstop")
    if numtaps % 2 == 0 and kind in ("highpass", "bandstop"):
        # firwin refuses these: an even-length linear-phase filter has a zero at Nyquist.
        # The high-pass is the same windowed sinc difference firwin builds; the band-stop
        # designs no taps at all.
        if kind == "bandstop":
            return np.zeros(numtaps)
        m = np.arange(numtaps) - (numtaps - 1) / 2.0
        c = 2.0 * f2 / fs
        h = np.sinc(m) - c * np.sinc(c * m)
        return h * ss.get_window(win, numtaps, fftbins=False)
    return ss.firwin(numtaps, cutoff, window=win, pass_zero=pass_zero, scale=False, fs=fs)


def main():
    p, arr = read_request()
    mode = p["mode"]
    fs = float(p.get("fs", 0))
    if mode == "butter":
        for order in p["orders"].split(","):
            sos = butter_sos(p["kind"], int(order), float(p["fc"]), fs)
            if "h" + order in arr:
                reply(**{f"response_error_{order}": response_error(
                    arr["h" + order], fs, lambda f: ss.sosfreqz(sos, worN=f, fs=fs)[1])})
            expected = ss.sosfilt(sos, arr["x"].astype(np.float64))
            ours = arr["y" + order].astype(np.float64)
            settled = slice(ours.size // 2, None)
            reply(**{f"output_error_{order}": output_error(ours, expected, arr["x"]),
                     f"settled_error_{order}": np.max(np.abs(ours - expected)[settled])
                     / np.max(np.abs(expected[settled]))})
    elif mode == "notch":
        b, a = notch_ba(p["kind"], fs, float(p["f0"]), float(p["bw"]))
        reply(response_error=response_error(arr["h"], fs, lambda f: ss.freqz(b, a, worN=f, fs=fs)[1]),
              output_error=output_error(arr["y"], ss.lfilter(b, a, arr["x"].astype(np.float64)), arr["x"]))
    elif mode == "fir":
        for order in p["orders"].split(","):
            taps = firwin_taps(p["kind"], p["window"], int(order), float(p["f1"]), float(p["f2"]), fs)
            reply(**{f"taps_error_{order}": np.max(np.abs(arr["taps" + order] - taps)),
                     f"output_error_{order}": output_error(
                         arr["y" + order], ss.lfilter(taps, [1.0], arr["x"].astype(np.float64)), arr["x"])})
    elif mode == "chain":
        b, a = notch_ba("bandstop", fs, 50.0, 1.0)
        sos = np.vstack([butter_sos("highpass", 4, 2.0, fs), butter_sos("lowpass", 4, 40.0, fs),
                         np.concatenate([b, a])])
        reply(output_error=output_error(arr["y"], ss.sosfilt(sos, arr["x"].astype(np.float64)), arr["x"]))
    else:
        raise SystemExit(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
