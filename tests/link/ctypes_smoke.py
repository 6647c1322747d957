"""The library as a Python user reaches it: through ctypes, with no port."""
import ctypes
import os
import sys

os.environ["RVA236_COM1"] = "/nonexistent/ttyRVA"


class RvaByteArray(ctypes.Structure):
    _fields_ = [("lowerBound", ctypes.c_int32), ("count", ctypes.c_int32),
                ("data", ctypes.POINTER(ctypes.c_uint8))]


lib = ctypes.CDLL(sys.argv[1])
for name in ("GETSERIALNUM", "SETFREQ", "GETANALYZERTRACEDATA"):
    getattr(lib, name).restype = ctypes.c_int32
lib.SETFREQ.argtypes = [ctypes.c_int32]
lib.GETANALYZERTRACEDATA.argtypes = [ctypes.POINTER(ctypes.POINTER(RvaByteArray))]

assert lib.GETSERIALNUM() == 999999, "no analyzer: no serial number"
assert lib.SETFREQ(80000) == 0, "no port: the purge fails"
array = ctypes.POINTER(RvaByteArray)()
result = lib.GETANALYZERTRACEDATA(ctypes.byref(array))
assert array, "an array is handed over even without a port"
assert array.contents.lowerBound == 0 and array.contents.count == 1020
assert result == 1, "a never-filled buffer is all zero, whose checksum passes"
assert all(array.contents.data[i] == 0 for i in range(1020))
ctypes.CDLL(None).free(array)
print("ctypes: ok")
