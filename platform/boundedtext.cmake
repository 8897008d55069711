# Bounded texts of the label program (header only).
add_library(boundedtext INTERFACE)
