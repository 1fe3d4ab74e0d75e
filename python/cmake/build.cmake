# cmake -DPYTHON=python3 -DVENV=dir -DSOURCE=dir -DCC=compiler -P build.cmake
# Makes the virtual environment VENV afresh (with PYTHON's packages) and
# installs the package of SOURCE into it with pip, offline, compiled by CC
# with warnings as errors.
execute_process(COMMAND ${PYTHON} -m venv --clear --system-site-packages ${VENV} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${SOURCE}/build) # so that every run compiles
set(ENV{CC} ${CC})
set(ENV{CFLAGS} "-Wall -Wextra -Werror")
execute_process(COMMAND ${VENV}/bin/python -m pip install --no-index --no-build-isolation --no-deps
                        --no-cache-dir --force-reinstall --verbose ${SOURCE}
                COMMAND_ERROR_IS_FATAL ANY)
