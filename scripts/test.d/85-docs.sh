# The documentation as typed: every command of the README runs (the GDAL and Python ones
# included) and exits as the README says, every example program shown in the docs is the file
# that CMake builds, and every relative link names something. Runs after the stages that build
# calstool, the Python module and the GDAL plugin, whose builds the commands reuse.
set -euo pipefail
cd "$CALS_TOP"
python3 tests/docs/check_docs.py "$CALS_TOP"
