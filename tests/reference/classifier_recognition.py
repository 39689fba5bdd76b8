"""Independent references for the mental-state recogniser (numpy, scikit-learn).

Usage: classifier_recognition.py <mode>, a JSON request on stdin, a JSON reply on stdout.

windows   {"states", "channels", "per_state", "rate", "seconds", "seed"} -> "windows" (per window a
          list of channels of samples, uV) and "labels": per state its own spectral peak on every
          channel (state s, channel c: 6 + 4 s + c Hz, 40 uV) over background rhythms whose
          amplitudes vary from window to window (5 Hz ~ 25 +- 10 uV, 22 Hz ~ 12 +- 5 uV) and white
          noise (4 uV)
model     {"samples", "labels", "parts", "components", "pca"} -> a transcription of the training:
          feature means, deviations (ddof=1), z-scores, per part the population-covariance
          principal directions (rows, descending eigenvalue; the sign of each row turned to agree
          with the given "pca" rows, so the discriminant is comparable), the components and the
          Fisher discriminant rows (plain mean of the class means, Sw the sum of the unbiased
          class covariances, eigenvectors of inv(Sw) Sb by descending |eigenvalue|)
rates     {"train", "labels", "k"} -> scikit-learn KNeighborsClassifier(k) fitted on the training
          set and scoring it: the accuracy of each class, classes ascending
signals   {"states", "channels", "rate", "seconds", "seed", "peak"} -> per state a channel-wise
          signal of that length with a known spectrum (see windows, with peaks of "peak" uV; the
          background amplitudes and phases change every second), for recording through the engine
pipeline  {"files", "live", "live_labels", "rate", "channels"} -> scikit-learn on the recorded files
          read with MNE: the 2 s windows the replay forms (replay_windows), features 2 |rfft(x - mean, 2^n)| / N in
          1 .. 45 Hz, z-scores (ddof=1), PCA(3) per channel, LinearDiscriminantAnalysis,
          KNeighborsClassifier(10); "accuracy" on the live windows given (channels of samples)
"""
import json
import sys

import numpy as np

from classifier_numerics import transcribed_fld

BACKGROUND = ((5.0, 25.0, 10.0), (22.0, 12.0, 5.0))


def state_signal(rng, state, channels, n, rate, start=0, peak=40.0):
    t = (start + np.arange(n)) / rate
    out = []
    background = [rng.normal(mean, spread) for _, mean, spread in BACKGROUND]
    for c in range(channels):
        x = peak * np.sin(2 * np.pi * (6.0 + 4.0 * state + c) * t + rng.uniform(0, 2 * np.pi))
        for (frequency, _, _), amplitude in zip(BACKGROUND, background):
            x += amplitude * np.sin(2 * np.pi * frequency * t + rng.uniform(0, 2 * np.pi))
        x += rng.normal(0.0, 4.0, n)
        out.append(x)
    return np.array(out)


def mode_windows(request):
    rng = np.random.default_rng(request["seed"])
    n = int(request["rate"] * request["seconds"])
    windows, labels = [], []
    for state in request["states"]:
        for _ in range(request["per_state"]):
            windows.append(state_signal(rng, state, request["channels"], n, request["rate"]).tolist())
            labels.append(state)
    return {"windows": windows, "labels": labels}


def mode_signals(request):
    rng = np.random.default_rng(request["seed"])
    rate = request["rate"]
    n = int(rate * request["seconds"])
    half = int(rate)  # background amplitudes change every second
    result = []
    for state in request["states"]:
        peak = request.get("peak", 40.0)
        parts = [state_signal(rng, state, request["channels"], half, rate, start, peak) for start in range(0, n, half)]
        result.append(np.concatenate(parts, axis=1)[:, :n].tolist())
    return {"signals": result}


def pca_rows(data, count):
    covariance = data.T @ data / len(data)
    values, vectors = np.linalg.eigh(covariance)
    order = np.argsort(-values, kind="stable")[:count]
    return vectors[:, order].T


def fld_rows(data, labels):
    values, rows = transcribed_fld(data, labels)
    return rows[: len(set(labels.tolist())) - 1]


def mode_model(request):
    samples = np.array(request["samples"], dtype=np.float64)
    labels = np.array(request["labels"])
    parts, count = request["parts"], request["components"]
    means = samples.mean(axis=0)
    deviations = samples.std(axis=0, ddof=1)
    z = (samples - means) / deviations
    length = z.shape[1] // parts
    pcas, components = [], []
    for p in range(parts):
        rows = pca_rows(z[:, p * length:(p + 1) * length], count)
        given = np.array(request["pca"][p], dtype=np.float64)
        for r in range(len(rows)):
            if r < len(given) and np.dot(rows[r], given[r]) < 0:
                rows[r] = -rows[r]
        pcas.append(rows)
        components.append(z[:, p * length:(p + 1) * length] @ rows.T)
    components = np.concatenate(components, axis=1)
    return {"means": means.tolist(), "deviations": deviations.tolist(), "pca": [m.tolist() for m in pcas],
            "fld": fld_rows(components, labels).tolist()}


def mode_rates(request):
    from sklearn.neighbors import KNeighborsClassifier

    train = np.array(request["train"], dtype=np.float64)
    labels = np.array(request["labels"])
    knn = KNeighborsClassifier(n_neighbors=request["k"], algorithm="brute").fit(train, labels)
    predicted = knn.predict(train)
    return {"rates": [float(np.mean(predicted[labels == c] == c)) for c in sorted(set(labels.tolist()))]}


def window_features(window, rate):
    n = window.shape[1]
    m = 1 << (n - 1).bit_length()
    frequencies = np.arange(m // 2 + 1) * rate / m
    keep = (frequencies >= 1.0) & (frequencies < 45.0)
    spectra = [2.0 * np.abs(np.fft.rfft(x - x.mean(), m)) / n for x in window]
    return np.concatenate([s[keep] for s in spectra])


def replay_windows(lengths, file_labels, rate):
    """First samples and labels of the training windows the replay forms: 0.1 s stacks k covering
    int(k S) .. int((k + 1) S) - 1 (S = 0.1 rate), a window of 2 s once the fill reaches it, then
    one per 0.5 s step, the fill emptied where the label changes; the stack that would reach the
    end of the data is not sent."""
    n, step, stack = int(2.0 * rate), int(0.5 * rate), 0.1 * rate
    sample_labels = np.concatenate([[label] * length for length, label in zip(lengths, file_labels)])
    total = len(sample_labels)
    windows, fill, previous, k = [], 0, None, 0
    while True:
        start, end = int(k * stack), int((k + 1) * stack)
        if end >= total:
            return windows
        label = sample_labels[end - 1]
        if label != previous:
            fill = 0
        previous = label
        if fill >= n:
            fill -= step
        if fill + (end - start) >= n:
            fill = n
            windows.append((end - n, int(label)))
        else:
            fill += end - start
        k += 1


def mode_pipeline(request):
    import mne
    from sklearn.decomposition import PCA
    from sklearn.discriminant_analysis import LinearDiscriminantAnalysis
    from sklearn.neighbors import KNeighborsClassifier

    rate = request["rate"]
    recordings, file_labels = [], []
    for path, label in request["files"]:
        raw = mne.io.read_raw_edf(path, preload=True, verbose="error")
        recordings.append(raw.get_data() * 1e6)
        file_labels.append(label)
    data = np.concatenate(recordings, axis=1)
    features, labels = [], []
    for start, label in replay_windows([r.shape[1] for r in recordings], file_labels, rate):
        features.append(window_features(data[:, start:start + int(2.0 * rate)], rate))
        labels.append(label)
    features, labels = np.array(features), np.array(labels)
    live = np.array([window_features(np.array(w, dtype=np.float64), rate) for w in request["live"]])
    live_labels = np.array(request["live_labels"])
    means, deviations = features.mean(axis=0), features.std(axis=0, ddof=1)
    channels = request["channels"]
    length = features.shape[1] // channels

    def reduce(x, pcas):
        z = (x - means) / deviations
        return np.concatenate([pcas[c].transform(z[:, c * length:(c + 1) * length]) for c in range(channels)], axis=1)

    z = (features - means) / deviations
    pcas = [PCA(3).fit(z[:, c * length:(c + 1) * length]) for c in range(channels)]
    lda = LinearDiscriminantAnalysis().fit(reduce(features, pcas), labels)
    knn = KNeighborsClassifier(10).fit(lda.transform(reduce(features, pcas)), labels)
    predicted = knn.predict(lda.transform(reduce(live, pcas)))

    # The program's own steps transcribed (unit-length discriminant rows, no whitening).
    rows = [pca_rows(z[:, c * length:(c + 1) * length], 3) for c in range(channels)]
    project = lambda x: np.concatenate([x[:, c * length:(c + 1) * length] @ rows[c].T for c in range(channels)], axis=1)
    fld = fld_rows(project(z), labels)
    own = KNeighborsClassifier(10, algorithm="brute").fit(project(z) @ fld.T, labels)
    transcribed = own.predict(project((live - means) / deviations) @ fld.T)
    return {"accuracy": float(np.mean(predicted == live_labels)), "windows": int(len(features)),
            "transcription": float(np.mean(transcribed == live_labels))}


if __name__ == "__main__":
    request = json.load(sys.stdin)
    json.dump(globals()["mode_" + sys.argv[1]](request), sys.stdout)
