# Prints the size of a built file: cmake -DFILE=<path> -P report_file_size.cmake
file(SIZE "${FILE}" size)
get_filename_component(name "${FILE}" NAME)
message("${name}: ${size} bytes")
