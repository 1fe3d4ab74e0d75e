"""Threads that share a buffer: each call holds the GIL from its start to
its end, so one thread's pack_into is never seen half done by another's
unpack. QUILLET_CALLS (a million) sets the number of reads: one per 5000
calls."""
import os
import sys
import threading

import quillet

FIELDS = 100000
# 16-bit fields at byte boundaries: the writer ORs each field's first byte
# (0x01 every time) and stores its second whole, 0xAA or 0x55.
LAYOUT = quillet.Layout([(16 * i, 16) for i in range(FIELDS)])
PATTERNS = [(0x1AA,) * FIELDS, (0x155,) * FIELDS]
READS = max(2, int(os.environ.get("QUILLET_CALLS", "1000000")) // 5000)


def test_a_record_is_written_whole_before_another_thread_reads_it():
    data = bytearray(2 * FIELDS)
    LAYOUT.pack_into(data, 0, *PATTERNS[0])
    stop = threading.Event()

    def writer():
        while not stop.is_set():
            for values in PATTERNS:
                LAYOUT.pack_into(data, 0, *values)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)  # the threads take turns as often as they can
    thread = threading.Thread(target=writer)
    thread.start()
    try:
        for _ in range(READS):
            seen = set(LAYOUT.unpack(data))
            assert seen in ({0x1AA}, {0x155}), "a record half written"
    finally:
        stop.set()
        thread.join()
        sys.setswitchinterval(interval)
