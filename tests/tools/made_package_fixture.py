"""A product folder shaped like a real one, and its package made by scripts/make-package at its
defaults (what a vendor ships), for the install tests' round trip: folders three levels deep with
Chinese names, programs with mode 755 and data with 644, an empty file, an empty folder, a
compressible and an incompressible file.

    made_package_fixture.py OUTDIR    writes OUTDIR/product/ and OUTDIR/package.zst
"""
import json
import os
import random
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "scripts", "make-package")

FILES = {
    "pdfdesk.exe": (b"MZ" + bytes(range(256)) * 64, 0o755),
    "uninst.exe": (b"MZ uninstaller", 0o755),
    "bin/转换器.dll": (b"MZ" + b"\x90\x00\x03" * 20000, 0o755),
    "文档/使用说明.txt": ("使用说明\n".encode("utf-8") * 100, 0o644),
    "模板/发票/增值税/模板.txt": ("发票代码,发票号码\n".encode("utf-8") * 50, 0o644),
    "翻译/语言/简体中文/界面.qm": ("安装=安装\n".encode("utf-8") * 30, 0o644),
    "data/empty.dat": (b"", 0o644),
    "data/noise.bin": (None, 0o600),
}


def main(out):
    product = os.path.join(out, "product")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(os.path.join(product, "插件", "空"))
    noise = random.Random(7).randbytes(300000)
    for name, (data, mode) in FILES.items():
        path = os.path.join(product, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(noise if data is None else data)
        os.chmod(path, mode)
    # The product of the test build's profile, without the DLL it registers.
    product_file = os.path.join(out, "product.json")
    with open(product_file, "w") as f:
        json.dump({"key": "QHPDFConverter", "programs": {"main": "pdfdesk.exe"}}, f)
    subprocess.run([sys.executable, TOOL, "--product", product_file, product,
                    os.path.join(out, "package.zst")], check=True, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    main(sys.argv[1])
