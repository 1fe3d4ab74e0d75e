# cmake -DPYTHON=python3 -DVENV=dir -DSOURCE=dir -DCC=compiler -P build.cmake
# Makes the virtual environment VENV (with the system's packages) unless it
# is there, and installs the package of SOURCE into it with pip, offline,
# compiled afresh by CC with warnings as errors.
if(NOT EXISTS ${VENV}/bin/python)
  execute_process(COMMAND ${PYTHON} -m venv --system-site-packages ${VENV} COMMAND_ERROR_IS_FATAL ANY)
endif()
file(REMOVE_RECURSE ${SOURCE}/build) # so that every run compiles
set(ENV{CC} ${CC})
set(ENV{CFLAGS} "-Wall -Wextra -Werror")
execute_process(COMMAND ${VENV}/bin/python -m pip install --no-index --no-build-isolation --no-deps
                        --no-cache-dir --force-reinstall --verbose ${SOURCE}
                COMMAND_ERROR_IS_FATAL ANY)
