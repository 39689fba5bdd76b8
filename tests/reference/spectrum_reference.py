"""Independent references for the spectrum analyser, with numpy's FFT. Modes (parameter mode=):

spectrum  fs percent bands=name:low:high,...; arrays window (N samples), spectrum (ours),
          percents (ours, in band order), total (ours: the "sum" entry)
          The taper is scipy's Tukey window of N points with alpha = L / N (L = trunc(2 N p),
          p the percent / 100, at most 0.5), periodic, scaled by N / sum(taper); the spectrum
          is 2 |rfft(x - mean, NFFT)| / N with NFFT the power of two at or above N.
          Bands cover the bins whose frequency is >= low and < the first bin at or above high
          (a missing edge counts as bin 0).
fft       arrays re, im (input), out_re, out_im (ours): against numpy.fft.fft

Replies: spectrum_error (largest difference / peak), percent_error (largest difference in
percentage points), total_error (relative), fft_error (largest difference / largest |X|).
"""
import numpy as np

from signal_io import read_request, reply


def reference_spectrum(x, fs, percent):
    n = x.size
    nfft = 1 << int(np.ceil(np.log2(n))) if n > 1 else 1
    share = min(max(percent / 100.0, 0.0), 0.5)
    length = int(2.0 * n * share)
    taper = np.ones(n)
    if 0 < length <= n:
        import scipy.signal as ss  # only here: the FFT mode needs numpy alone, which starts faster

        taper = ss.windows.tukey(n, alpha=length / n, sym=False)
        taper *= n / taper.sum()
    x = x.astype(np.float64)
    amp = 2.0 * np.abs(np.fft.rfft((x - x.mean()) * taper, nfft)) / n
    return amp, np.arange(nfft // 2 + 1) * fs / nfft


def main():
    p, arr = read_request()
    if p["mode"] == "spectrum":
        amp, freqs = reference_spectrum(arr["window"], float(p["fs"]), float(p["percent"]))
        ours = arr["spectrum"].astype(np.float64)
        if ours.size != amp.size:
            raise SystemExit(f"{ours.size} bins, expected {amp.size}")
        total = amp.sum()
        percents = []
        for band in filter(None, p.get("bands", "").split(",")):
            _, low, high = band.split(":")
            # A band's bins: from its lower edge up to, not including, its upper edge.
            inside = (freqs >= float(low)) & (freqs < float(high))
            percents.append(100.0 * amp[inside].sum() / total)
        percent_error = np.max(np.abs(arr["percents"] - np.array(percents))) if percents else 0.0
        reply(spectrum_error=np.max(np.abs(ours - amp)) / np.max(amp),
              percent_error=percent_error,
              total_error=abs(float(arr["total"][0]) - total) / total)
    elif p["mode"] == "fft":
        expected = np.fft.fft(arr["re"].astype(np.float64) + 1j * arr["im"].astype(np.float64))
        ours = arr["out_re"].astype(np.float64) + 1j * arr["out_im"].astype(np.float64)
        reply(fft_error=np.max(np.abs(ours - expected)) / np.max(np.abs(expected)))
    else:
        raise SystemExit(f"unknown mode {p['mode']}")


if __name__ == "__main__":
    main()
