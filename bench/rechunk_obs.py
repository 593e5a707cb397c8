#!/usr/bin/python3
"""Rewrites lunar observation files (or SRF files) in another storage layout,
as a writer other than this system's (netCDF4-python) would:

  bench/rechunk_obs.py [--vars LIST] [--chunks SIZES] [--deflate LEVEL]
                       [--unlimited-chan] FILE...

Each FILE is replaced (through a temporary name in its folder) by a netCDF-4
file with the same dimensions, variables, attributes and values: the
variables of LIST (comma-separated; default rad_obs_imgt,dc_obs_imgt) in
chunks of SIZES (comma-separated, one per dimension, each at most its
dimension; default: the library's choice), compressed at LEVEL (default 0:
uncompressed), and with --unlimited-chan the dimension "chan" unlimited
(every variable along it then chunked); the other variables keep their
chunks (or are stored contiguously). Exit status 0, or 1 after a message.
"""
import argparse
import os
import sys

import netCDF4

def rewrite(path, names, chunks, deflate, unlimited):
    tmp = path + ".rechunk"
    try:
        copy(path, tmp, names, chunks, deflate, unlimited)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise
    os.replace(tmp, path)


def copy(path, tmp, names, chunks, deflate, unlimited):
    with netCDF4.Dataset(path) as src, netCDF4.Dataset(tmp, "w", format="NETCDF4") as dst:
        src.set_auto_maskandscale(False)
        dst.setncatts({a: src.getncattr(a) for a in src.ncattrs()})
        for name, dim in src.dimensions.items():
            dst.createDimension(name, None if (unlimited and name == "chan") else len(dim))
        for name, var in src.variables.items():
            kwargs = {}
            if name in names:
                if chunks and len(chunks) != len(var.dimensions):
                    raise RuntimeError(f"{name} has {len(var.dimensions)} dimensions, --chunks gives {len(chunks)}")
                if chunks:
                    kwargs["chunksizes"] = [min(c, len(src.dimensions[d])) for c, d in zip(chunks, var.dimensions)]
                elif not unlimited:
                    kwargs["contiguous"] = False
                if deflate:
                    kwargs["zlib"] = True
                    kwargs["complevel"] = deflate
            elif not unlimited and var.dimensions and var.chunking() != "contiguous":
                # The other variables keep their chunks, so that two calls
                # can give two variables chunks of their own.
                kwargs["chunksizes"] = var.chunking()
            atts = {a: var.getncattr(a) for a in var.ncattrs()}
            fill = atts.pop("_FillValue", None)
            out = dst.createVariable(name, var.datatype, var.dimensions, fill_value=fill, **kwargs)
            out.set_auto_maskandscale(False)
            out.setncatts(atts)
            if var.dimensions or var.shape == ():
                out[...] = var[...]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vars", default="rad_obs_imgt,dc_obs_imgt", help="variables to rechunk")
    parser.add_argument("--chunks", help="chunk shape of those variables, one size per dimension")
    parser.add_argument("--deflate", type=int, default=0, help="compression level (0: none)")
    parser.add_argument("--unlimited-chan", action="store_true", help="make chan unlimited")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    chunks = None
    if args.chunks:
        try:
            chunks = [int(v) for v in args.chunks.split(",")]
        except ValueError:
            chunks = []
        if not chunks or min(chunks) < 1:
            print("rechunk_obs.py: --chunks needs positive whole numbers, one per dimension", file=sys.stderr)
            return 1
    for path in args.files:
        try:
            rewrite(path, args.vars.split(","), chunks, args.deflate, args.unlimited_chan)
        except (OSError, RuntimeError) as err:
            print(f"rechunk_obs.py: {path}: {err}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
