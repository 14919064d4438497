"""The demo product: a small package whose pdfdesk.exe is a shell script that notes each start in
the file named by QH_DEMO_RECORD, with a few folders and files, Chinese names among them. The
product folder is written to a scratch folder and packed as a vendor packs theirs, by scripts/make-package
(a stored ZIP in one zstd frame).

    demo_package.py OUT     writes the package (made anew each time; fixed dates)
"""
import os
import tempfile
import subprocess
import sys
import time

PRODUCT_SCRIPT = """#!/bin/sh
# 青禾PDF转换器, demo build: notes that it started (when, as whom, where), then ends.
if [ -n "$QH_DEMO_RECORD" ]; then
  printf 'pdfdesk.exe started %s as %s in %s\\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$(id -un)" "$(pwd)" \\
    >> "$QH_DEMO_RECORD"
fi
"""

README = """青禾PDF转换器 (演示版)

这是安装程序演示用的产品包：pdfdesk.exe 只记录自己被启动过。
This is the installer demo's product: pdfdesk.exe only records that it was started.
"""

# Name inside the product folder -> (text, Unix mode). Folders end with "/". Folders go three
# levels deep.
ENTRIES = {
    "pdfdesk.exe": (PRODUCT_SCRIPT, 0o100755),
    "文档/": ("", 0o40755),
    "文档/使用说明.txt": (README, 0o100644),
    "文档/更新日志.txt": ("2024.102.1708.20\n- 首个演示版本\n", 0o100644),
    "模板/发票/增值税发票模板.txt": ("发票代码,发票号码,开票日期,金额\n" * 8, 0o100644),
    "Common/settings.ini": ("[convert]\nformat=docx\nlanguage=zh-CN\n", 0o100644),
    "data/字体/说明.txt": ("字体文件在正式版中提供。\n", 0o100644),
    "插件/": ("", 0o40755),
    "插件/图像格式/jpeg/说明.txt": ("JPEG 图像格式插件在正式版中提供。\n", 0o100644),
    "插件/导出/文档格式/docx.ini": ("[docx]\nversion=2016\n", 0o100644),
    "翻译/语言/简体中文/界面.txt": ("安装=安装\n取消=取消\n", 0o100644),
}


def write_package(path):
    with tempfile.TemporaryDirectory() as scratch:
        write_folder(os.path.join(scratch, "product"), path)


def write_folder(folder, path):
    when = time.mktime((2024, 10, 2, 17, 8, 20, 0, 0, -1))
    for name, (text, mode) in ENTRIES.items():
        target = os.path.join(folder, *name.rstrip("/").split("/"))
        if name.endswith("/"):
            os.makedirs(target, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(text.encode("utf-8"))
        os.chmod(target, mode & 0o7777)
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            os.utime(os.path.join(root, name), (when, when))
    tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                        "make-package")
    subprocess.run([sys.executable, tool, folder, path], check=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    write_package(sys.argv[1])
