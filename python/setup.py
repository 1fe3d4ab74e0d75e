# The extension: src/_quillet.c, which compiles quillet_inline.h (a link to
# include/quillet_inline.h in the source tree, the file itself in an sdist).
from setuptools import Extension, setup

setup(ext_modules=[Extension("quillet._quillet", sources=["src/_quillet.c"], depends=["src/quillet_inline.h"])])
