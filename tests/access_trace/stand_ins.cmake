# The trace's stand-ins for the library, built from stand_in.cpp: here as
# Linux modules, and by the Windows builds as DLLs (tests/dlls). Each is named
# by the fault that it makes, as NAME:FUNCTION:KIND, where KIND is what the
# checker must flag in FUNCTION's calls and in no other call (check_trace.py
# --expect). The stand-in "exact" makes none, and the checker must pass it.
set(quilletTraceFaults
    reader_loads_twice:bits2int:repeat          # the start byte loaded twice
    writer_stores_twice:int2bits:repeat         # the first later byte stored twice
    writer_descending:int2bits:order            # the later bytes stored last to first
    writer_loads_later:int2bits:later-load      # the last covered byte loaded before its store
    writer_start_last:int2bits:order            # the start byte stored after the later bytes
    reader_loads_wide:bits2int:wide             # the first two bytes also loaded in one 2-byte load
    reader_loads_far_twice:bits2int:repeat      # the start byte loaded twice from position 2^31 on
    reader_loads_kept_twice:bits2int:repeat     # the first byte of a wide field's last 32 bits loaded
                                                # twice, when the width is above 40 and no multiple of 8
    writer_loads_mixed_twice:int2bits:repeat    # a start byte holding neither 00 nor FF loaded twice
    writer_loads_odd_twice:int2bits:repeat      # a start byte at an odd address loaded twice
    reader_loads_wide_2_mod_4:bits2int:wide     # the first two bytes also loaded in one 2-byte load,
                                                # only when the start byte's address is 2 mod 4
    writer_rewrites_next:int2bits:stray)        # the byte after a field of 8 bits or fewer loaded and
                                                # stored back (another thread's update is lost)

# quilletTraceStandIns: every stand-in's name, "exact" first;
# quilletTraceExpect_NAME: the checker's --expect for it (none for "exact").
set(quilletTraceStandIns exact)
set(quilletTraceExpect_exact "")
foreach(fault ${quilletTraceFaults})
  string(REPLACE ":" ";" parts ${fault})
  list(POP_FRONT parts name)
  list(JOIN parts ":" expect)
  list(APPEND quilletTraceStandIns ${name})
  set(quilletTraceExpect_${name} --expect ${expect})
endforeach()

# quillet_trace_stand_in(TARGET NAME): builds the stand-in NAME into TARGET.
function(quillet_trace_stand_in target name)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/stand_in.cpp)
  target_compile_definitions(${target} PRIVATE QUILLET_BUILD QUILLET_TRACE_FAULT=${name})
endfunction()
