# The trace's stand-ins for the library (stand_in.cpp): one exact, then one
# per fault as name:function:kind, numbered as in stand_in.cpp. Built here as
# Linux modules, and by the Windows builds as DLLs (tests/pe).
set(quilletTraceStandIns exact
    reader_loads_twice:bits2int:repeat writer_stores_twice:int2bits:repeat
    writer_descending:int2bits:order writer_loads_later:int2bits:later-load
    writer_start_last:int2bits:order reader_loads_wide:bits2int:wide
    reader_loads_far_twice:bits2int:repeat reader_loads_kept_twice:bits2int:repeat
    writer_loads_mixed_twice:int2bits:repeat writer_loads_odd_twice:int2bits:repeat
    reader_loads_wide_2_mod_4:bits2int:wide writer_rewrites_next:int2bits:stray)
