# A container that renders Tarvolin projects without a window: tarvolin-render (man tarvolin-render).
#
#   docker build -t tarvolin-render .
#   docker run --rm -v /srv/shop:/srv/shop tarvolin-render \
#       /srv/shop/shop.tarvolin --out /srv/shop/mockups --jobs 2
#
# The project, its photos and its logos must be at the same paths inside the container as the
# project file names them (paths under the project's folder are stored relative to it, so mounting
# that folder anywhere works). docs/rendering-at-scale.md runs it as a Kubernetes Indexed Job.

# Build stage: the packages the README's set-up (scripts/dev.sh) installs.
FROM debian:12 AS build
RUN apt-get update \
    && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        cmake g++ pkg-config ninja-build ccache qt6-base-dev qt6-image-formats-plugins \
        libvips-dev libjpeg62-turbo-dev zlib1g-dev ghostscript \
    && rm -rf /var/lib/apt/lists/*
WORKDIR /src
COPY . .
RUN rm -rf build \
    && cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTARVOLIN_BUILD_TESTS=OFF -DTARVOLIN_BUILD_BENCH=OFF \
    && cmake --build build --target tarvolin-render \
    && build/tarvolin-render --version

# Run stage: only what the renderer loads (ldd: Qt Core and Gui, libvips; Ghostscript for EPS logos,
# Qt's WebP reader; a font for the text of --proof's PDF).
FROM debian:12-slim
RUN apt-get update \
    && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        libqt6core6 libqt6gui6 qt6-image-formats-plugins \
        libvips42 ghostscript fonts-dejavu-core \
    && rm -rf /var/lib/apt/lists/*
COPY --from=build /src/build/tarvolin-render /usr/local/bin/tarvolin-render
COPY --from=build /src/packaging/tarvolin-render.1 /usr/local/share/man/man1/tarvolin-render.1
# No display, no settings: nothing in the renderer needs either.
ENV QT_QPA_PLATFORM=offscreen
RUN useradd --create-home --uid 1000 render
USER render
ENTRYPOINT ["/usr/local/bin/tarvolin-render"]
CMD ["--help"]
