"""Independent references for the classifier's numerics (numpy, scipy, scikit-learn).

Usage: classifier_numerics.py <mode>, a JSON request on stdin, a JSON reply on stdout.
Matrices are lists of rows; the inputs are float32 values and are computed on in float64.

matrix        {"cases": [{"a", "b", "data", "labels", "label", "square"}]} -> per case: product a @ b,
              transpose, sum, difference, covariance (np.cov, bias True/False), the class mean,
              scatter and covariances of the rows labelled `label`, inverse and condition number
              of `square`
eigh          {"matrices": [...]} -> numpy.linalg.eigh: values ascending, vectors as rows
spectrum      {"cases": [{"x", "fraction", "kind", "rate"}]} -> the window's taper transcribed
              (mean removed, both ends over L = int(2 N p), gain 1 + 2 p), numpy.fft.rfft of the
              window zero-padded to the power of two M >= N: frequencies, 2 |X| / N, M
zscore        {"samples"} -> means, numpy std with ddof=1, z (0 where the deviation is 0)
resample      {"x", "source", "target", "half"} -> numpy transcription of the windowed sinc
pca           {"data"} -> scikit-learn PCA(n_components=3): components (rows), transform
lda           {"data", "labels"} -> scikit-learn LinearDiscriminantAnalysis(solver="eigen")
              scalings_ as rows, and a numpy transcription of the classifier's discriminant
              (plain mean of class means, Sw the sum of unbiased class covariances) as rows,
              with the eigenvalues of both
regularised   {"data", "labels", "limit"} -> the discriminant where Sw is ill-conditioned: Sw and Sb as
              in lda, numpy.linalg.cond(Sw) (inf when singular); past `limit` Sw gets the ridge
              trace(Sw) / limit; scipy.linalg.eigh(Sb, Sw + ridge): unit rows by descending
              eigenvalue, the eigenvalues, the condition and the ridge
knn           {"train", "labels", "queries", "k"} -> scikit-learn KNeighborsClassifier
              (n_neighbors=min(n, k), algorithm="brute") answers, and per query whether the
              k-th and the next distance are too close to call ("tie")
ica           {"x"} (channels x samples) -> scikit-learn FastICA(algorithm="deflation",
              fun="cube") sources, one row per component
features      {"window", "rate", "low", "high"} -> 2 |rfft(x - mean, M)| / N over low <= f < high,
              channel after channel
"""
import json
import sys

import numpy as np


def rows(matrix):
    return np.asarray(matrix, dtype=np.float64).tolist()


def mode_matrix(request):
    replies = []
    for case in request["cases"]:
        a = np.array(case["a"], dtype=np.float64)
        b = np.array(case["b"], dtype=np.float64)
        data = np.array(case["data"], dtype=np.float64)
        labels = np.array(case["labels"])
        members = data[labels == case["label"]]
        centred = members - members.mean(axis=0)
        scatter = centred.T @ centred
        square = np.array(case["square"], dtype=np.float64)
        replies.append({
            "product": rows(a @ b),
            "transpose": rows(a.T),
            "sum": rows(a + b),
            "difference": rows(a - b),
            "covariance_population": rows(np.atleast_2d(np.cov(data, rowvar=False, bias=True))),
            "covariance_sample": rows(np.atleast_2d(np.cov(data, rowvar=False, bias=False))),
            "class_mean": rows(members.mean(axis=0).reshape(-1, 1)),
            "class_scatter": rows(scatter),
            "class_covariance_population": rows(scatter / len(members)),
            "class_covariance_sample": rows(scatter / (len(members) - 1)),
            "inverse": rows(np.linalg.inv(square)),
            "condition": float(np.linalg.cond(square)),
        })
    return {"cases": replies}


def mode_eigh(request):
    replies = []
    for matrix in request["matrices"]:
        values, vectors = np.linalg.eigh(np.array(matrix, dtype=np.float64))
        replies.append({"values": values.tolist(), "vectors": vectors.T.tolist()})
    return {"cases": replies}


def taper_window(x, fraction, kind):
    n = x.size
    x = x - x.sum() / n
    p = min(max(fraction, 0.0), 0.5)
    length = int(2 * n * p)
    if kind in (0, 1) and length > 0:
        i = np.arange(length)
        c = np.cos(2 * np.pi * i / length)
        factor = (1 - c) / 2 if kind == 0 else 0.54 - 0.46 * c
        where = np.where(i < length // 2, i, n - length + i)
        x[where] *= factor
    return x * (1 + 2 * p)


def mode_spectrum(request):
    replies = []
    for case in request["cases"]:
        x = np.array(case["x"], dtype=np.float64)
        n = x.size
        m = 1 << int(np.ceil(np.log2(n)))
        spectrum = np.fft.rfft(taper_window(x, case["fraction"], case["kind"]), m)
        replies.append({
            "M": m,
            "frequencies": (np.arange(m // 2 + 1) * case["rate"] / m).tolist(),
            "amplitudes": (2 * np.abs(spectrum) / n).tolist(),
        })
    return {"cases": replies}


def mode_zscore(request):
    samples = np.array(request["samples"], dtype=np.float64)
    means = samples.mean(axis=0)
    deviations = samples.std(axis=0, ddof=1)
    informative = deviations > 0
    z = np.zeros_like(samples)
    z[:, informative] = (samples[:, informative] - means[informative]) / deviations[informative]
    return {"means": means.tolist(), "deviations": deviations.tolist(), "z": z.tolist()}


def mode_resample(request):
    x = np.array(request["x"], dtype=np.float64)
    source, target, half = request["source"], request["target"], request["half"]
    n = x.size
    m = (target * n) // source
    step = n / m
    out = np.zeros(m)
    for j in range(m):
        t = j * step
        i = np.arange(-half, half)
        position = i + t
        q = np.floor(position + 0.5)  # nearest, halves up: the 2 * half indices nearest t
        delta = q - t
        window = 0.5 - 0.5 * np.cos(2 * np.pi * (delta / (2 * half) + 0.5))
        kernel = np.sinc(delta)
        inside = (q >= 0) & (q < n)
        out[j] = np.sum(x[q[inside].astype(int)] * window[inside] * kernel[inside])
    return {"y": out.tolist()}


def mode_pca(request):
    from sklearn.decomposition import PCA

    data = np.array(request["data"], dtype=np.float64)
    pca = PCA(n_components=3).fit(data)
    return {"components": pca.components_.tolist(), "transform": pca.transform(data).tolist(),
            "variances": pca.explained_variance_.tolist()}


def transcribed_fld(data, labels):
    classes = [c for i, c in enumerate(labels) if i == 0 or labels[i - 1] != c]
    means = [data[labels == c].mean(axis=0) for c in classes]
    overall = np.mean(means, axis=0)
    between = sum((labels == c).sum() * np.outer(m - overall, m - overall) for c, m in zip(classes, means))
    within = sum(np.cov(data[labels == c], rowvar=False, bias=False) for c in classes)
    values, vectors = np.linalg.eig(np.linalg.inv(within) @ between)
    order = np.argsort(-np.abs(values.real), kind="stable")
    return values.real[order], vectors.real[:, order].T


def mode_lda(request):
    from sklearn.discriminant_analysis import LinearDiscriminantAnalysis

    data = np.array(request["data"], dtype=np.float64)
    labels = np.array(request["labels"])
    lda = LinearDiscriminantAnalysis(solver="eigen").fit(data, labels)
    values, vectors = transcribed_fld(data, labels)
    return {"scalings": lda.scalings_.T.tolist(), "fld": vectors.tolist(), "fld_values": values.tolist()}


def mode_regularised(request):
    import scipy.linalg

    data = np.array(request["data"], dtype=np.float64)
    labels = np.array(request["labels"])
    classes = [c for i, c in enumerate(labels) if i == 0 or labels[i - 1] != c]
    means = [data[labels == c].mean(axis=0) for c in classes]
    overall = np.mean(means, axis=0)
    between = sum((labels == c).sum() * np.outer(m - overall, m - overall) for c, m in zip(classes, means))
    within = sum(np.cov(data[labels == c], rowvar=False, bias=False) for c in classes)
    smallest = np.linalg.eigvalsh(within)[0]
    condition = float(np.linalg.cond(within)) if smallest > 0 else float("inf")
    ridge = np.trace(within) / request["limit"] if condition > request["limit"] else 0.0
    values, vectors = scipy.linalg.eigh(between, within + ridge * np.eye(len(within)))
    order = np.argsort(-np.abs(values), kind="stable")[:len(classes) - 1]
    directions = vectors[:, order].T
    directions /= np.linalg.norm(directions, axis=1, keepdims=True)
    return {"fld": directions.tolist(), "values": values[order].tolist(),
            "condition": condition if np.isfinite(condition) else -1.0, "ridge": float(ridge)}


def mode_knn(request):
    from sklearn.neighbors import KNeighborsClassifier

    train = np.array(request["train"], dtype=np.float64)
    labels = np.array(request["labels"])
    queries = np.array(request["queries"], dtype=np.float64)
    k = min(len(train), request["k"])
    classifier = KNeighborsClassifier(n_neighbors=k, algorithm="brute").fit(train, labels)
    ties = []
    for query in queries:
        distances = np.sort(np.linalg.norm(train - query, axis=1))
        ties.append(bool(k < len(train) and distances[k] - distances[k - 1] < 1e-4 * max(distances[k], 1e-12)))
    return {"answers": classifier.predict(queries).tolist(), "ties": ties}


def mode_ica(request):
    from sklearn.decomposition import FastICA

    x = np.array(request["x"], dtype=np.float64)
    ica = FastICA(n_components=x.shape[0], algorithm="deflation", fun="cube", whiten="unit-variance",
                  random_state=0, max_iter=1000, tol=1e-4)
    sources = ica.fit_transform(x.T)
    return {"sources": sources.T.tolist()}


def mode_features(request):
    rate, low, high = request["rate"], request["low"], request["high"]
    features = []
    for channel in request["window"]:
        x = np.array(channel, dtype=np.float64)
        n = x.size
        m = 1 << int(np.ceil(np.log2(n)))
        amplitudes = 2 * np.abs(np.fft.rfft(x - x.mean(), m)) / n
        frequencies = np.arange(m // 2 + 1) * rate / m
        features.extend(amplitudes[(frequencies >= low) & (frequencies < high)].tolist())
    return {"features": features}


if __name__ == "__main__":
    request = json.load(sys.stdin)
    json.dump(globals()["mode_" + sys.argv[1]](request), sys.stdout)
