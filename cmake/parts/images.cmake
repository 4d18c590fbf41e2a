# Pictures: product pictures are decoded before they are stored (libpng,
# libjpeg, libwebp). Their headers live in the default include path, so only
# the libraries are named.

target_link_libraries(tallowen_core PUBLIC png16 jpeg webp)
