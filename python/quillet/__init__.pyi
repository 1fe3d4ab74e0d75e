from ._quillet import Layout as Layout, bits2int as bits2int, int2bits as int2bits

__version__: str
__all__ = ["Layout", "bits2int", "int2bits"]
