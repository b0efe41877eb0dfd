#!/usr/bin/python3
"""What an engineer adds to a recording with h5py, as h5py writes it by default, and reads back.

Usage: h5py_notes.py write FILE   adds to the root a text ("note", of variable length), a list of
                                  texts ("tags"), a float32 array ("gain"), an int16 ("count") and
                                  a bool ("ok"); a dataset ("analysis") and a group ("my_results")
                                  of the user's own; and a text on the dataset "Chn1" ("note")
       h5py_notes.py read FILE    prints each of them as h5py reads it, one "name=value" a line
       h5py_notes.py parameters FILE
                                  sets computation parameters the h5py way: "Thres_Mult" a scalar
                                  float64, "Range_NFFT" a scalar int64, "Ang_NFFT" an int64 array
                                  and "CalIm" an int64 array of whole numbers
       h5py_notes.py np FILE      sets "Np" to an array of one float64
       h5py_notes.py text FILE    sets "Np" to a text ("16", of variable length)
"""
import sys

import h5py
import numpy as np


def write(path):
    with h5py.File(path, "r+") as f:
        f.attrs["note"] = "hello"
        f.attrs["tags"] = ["first", "second"]
        f.attrs["gain"] = np.array([1.5, 2.5], dtype=np.float32)
        f.attrs["count"] = np.int16(7)
        f.attrs["ok"] = True
        f["analysis"] = np.arange(5.0)
        f.create_group("my_results")
        f["Chn1"].attrs["note"] = "channel one"


def read(path):
    with h5py.File(path, "r") as f:
        for name in ("note", "tags", "gain", "count", "ok"):
            value = f.attrs[name]
            shown = value.tolist() if isinstance(value, np.ndarray) else value
            print(f"{name}={shown}")
        print(f"analysis={f['analysis'][:].tolist()}")
        print(f"my_results={type(f['my_results']).__name__}")
        print(f"Chn1.note={f['Chn1'].attrs['note']}")


def parameters(path):
    with h5py.File(path, "r+") as f:
        for name in ("Thres_Mult", "Range_NFFT", "Ang_NFFT", "CalIm"):
            if name in f.attrs:
                del f.attrs[name]
        f.attrs["Thres_Mult"] = 3.0
        f.attrs["Range_NFFT"] = 256
        f.attrs["Ang_NFFT"] = np.array([64])
        f.attrs["CalIm"] = np.array([0, 0, 0, 1])


def np_double(path):
    with h5py.File(path, "r+") as f:
        del f.attrs["Np"]
        f.attrs["Np"] = np.array([16.0])


def np_text(path):
    with h5py.File(path, "r+") as f:
        del f.attrs["Np"]
        f.attrs["Np"] = "16"


if __name__ == "__main__":
    actions = {"write": write, "read": read, "parameters": parameters, "np": np_double,
               "text": np_text}
    actions[sys.argv[1]](sys.argv[2])
