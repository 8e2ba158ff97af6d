// Drawing the machine's picture into the page's canvas.
//
// With WebGL2 the 720x400 picture stays on the graphics card as a texture
// whose rows are the picture's ring of lines, so a scrolled picture uploads
// only the lines that show something new. Two passes scale it by coverage:
// across, into a texture as wide as the canvas (only the lines uploaded since
// the last drawing), then down, into the canvas. Every sum is an integer sum
// with the weights of the engine's coverage scaler (host/window/coverage.cpp),
// rounded as it rounds them, so the canvas holds the very pixels the
// processor's scaling would give. Without WebGL2 the engine scales the
// picture itself and the page puts the rows it sends into a 2D canvas.
'use strict';
window.quorviewPicture = (function () {
  const WIDTH = 720, HEIGHT = 400;

  const VERTICES = `#version 300 es
    // One triangle that covers the whole target.
    void main() {
      gl_Position = vec4(vec2(gl_VertexID & 1, gl_VertexID >> 1) * 4.0 - 1.0, 0.0, 1.0);
    }`;

  // A tap table has a column for each target pixel along one direction,
  // four numbers a texel: the first source dot, how many there are, then
  // each one's weight in 256ths (the weights sum to 256). Two dots, as when
  // enlarging, take a single texel.
  const SUMS = `
    precision highp float;
    precision highp int;
    precision highp usampler2D;
    precision highp isampler2D;
    uniform isampler2D taps;
    ivec4 tapsOf(int pixel) { return texelFetch(taps, ivec2(pixel, 0), 0); }
    uint weight(ivec4 head, int pixel, int tap) {
      return uint(tap < 2 ? head[2 + tap] : texelFetch(taps, ivec2(pixel, (tap + 2) / 4), 0)[(tap + 2) % 4]);
    }`;

  // Each ring line scaled across. The picture's texels are the machine's
  // pixels as they lie in its memory: bytes blue, green, red, unused.
  const ACROSS = `#version 300 es
    ${SUMS}
    uniform usampler2D dots;
    out uvec4 colour;
    void main() {
      ivec2 at = ivec2(gl_FragCoord.xy);
      ivec4 head = tapsOf(at.x);
      uvec3 sum = uvec3(128u);
      for (int i = 0; i < head.y; ++i) sum += texelFetch(dots, ivec2(head.x + i, at.y), 0).bgr * weight(head, at.x, i);
      colour = uvec4(sum >> 8u, 255u);
    }`;

  // The canvas's rows, top first, from the displayed rows scaled across.
  const DOWN = `#version 300 es
    ${SUMS}
    uniform usampler2D across;
    uniform int top;     // the ring line that holds the picture's first row
    uniform int height;  // the canvas's
    out vec4 colour;
    void main() {
      ivec2 at = ivec2(gl_FragCoord.x, float(height) - gl_FragCoord.y);
      ivec4 head = tapsOf(at.y);
      uvec3 sum = uvec3(128u);
      for (int i = 0; i < head.y; ++i)
        sum += texelFetch(across, ivec2(at.x, (top + head.x + i) % ${HEIGHT}), 0).rgb * weight(head, at.y, i);
      colour = vec4(vec3(sum >> 8u) / 255.0, 1.0);
    }`;

  function compile(gl, vertices, fragments) {
    const program = gl.createProgram();
    for (const [type, source] of [[gl.VERTEX_SHADER, vertices], [gl.FRAGMENT_SHADER, fragments]]) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
      gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    return program;
  }

  function integerTexture(gl, internalFormat, width, height) {
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texStorage2D(gl.TEXTURE_2D, 1, internalFormat, width, height);
    for (const parameter of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER]) gl.texParameteri(gl.TEXTURE_2D, parameter, gl.NEAREST);
    return texture;
  }

  // The graphics card's drawing, or null where WebGL2 cannot be had.
  function graphicsCard(canvas, onRestored) {
    const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false, stencil: false,
                                             premultipliedAlpha: false, preserveDrawingBuffer: false });
    if (!gl) return null;
    let across, down, dots, acrossTexture, acrossTarget, acrossTaps, downTaps;
    let width = 0, height = 0, tapTables = null;
    let top = 0, due = false;
    let drawing = null;  // a fence after the last drawing
    let acrossDue = [];  // runs of ring lines uploaded since they were last scaled across: [first, end)

    function build() {
      across = compile(gl, VERTICES, ACROSS);
      down = compile(gl, VERTICES, DOWN);
      dots = integerTexture(gl, gl.RGBA8UI, WIDTH, HEIGHT);
      acrossTarget = gl.createFramebuffer();
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
    }
    try {
      build();
    } catch (error) {
      console.warn('QuorView draws without WebGL2:', error.message);
      return null;
    }

    // The engine's tap tables come as [first, count, weight...] for each
    // pixel, `stride` numbers a pixel; a texture holds a pixel's numbers
    // four a texel, down its column.
    function tapTexture(table, pixels, stride) {
      const rows = Math.ceil(stride / 4);
      const texels = new Int32Array(pixels * rows * 4);
      for (let p = 0; p < pixels; ++p)
        for (let k = 0; k < stride; ++k) texels[((k >> 2) * pixels + p) * 4 + (k & 3)] = table[p * stride + k];
      const texture = integerTexture(gl, gl.RGBA32I, pixels, rows);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, pixels, rows, gl.RGBA_INTEGER, gl.INT, texels);
      return texture;
    }

    function makeSized() {
      for (const texture of [acrossTexture, acrossTaps, downTaps]) if (texture) gl.deleteTexture(texture);
      acrossTexture = integerTexture(gl, gl.RGBA8UI, width, HEIGHT);
      gl.bindFramebuffer(gl.FRAMEBUFFER, acrossTarget);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, acrossTexture, 0);
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      acrossTaps = tapTexture(tapTables.across, width, tapTables.stride);
      downTaps = tapTexture(tapTables.down, height, tapTables.stride);
      acrossDue = [[0, HEIGHT]];
    }

    function bind(program, unit, name, texture) {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, texture);
      gl.uniform1i(gl.getUniformLocation(program, name), unit);
    }

    function scaleAcross() {
      gl.useProgram(across);
      bind(across, 0, 'dots', dots);
      bind(across, 1, 'taps', acrossTaps);
      gl.bindFramebuffer(gl.FRAMEBUFFER, acrossTarget);
      gl.viewport(0, 0, width, HEIGHT);
      gl.enable(gl.SCISSOR_TEST);
      for (const [first, end] of acrossDue) {
        gl.scissor(0, first, width, end - first);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
      }
      gl.disable(gl.SCISSOR_TEST);
      acrossDue = [];
    }

    function scaleDown() {
      gl.useProgram(down);
      bind(down, 0, 'across', acrossTexture);
      bind(down, 1, 'taps', downTaps);
      gl.uniform1i(gl.getUniformLocation(down, 'top'), top);
      gl.uniform1i(gl.getUniformLocation(down, 'height'), height);
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.viewport(0, 0, width, height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    }

    canvas.addEventListener('webglcontextlost', (event) => event.preventDefault());
    canvas.addEventListener('webglcontextrestored', () => {
      drawing = null;
      build();
      if (tapTables) makeSized();
      onRestored();
    });

    return {
      kind: 'webgl2',
      // The canvas's size, and the coverage weights for it (null until the
      // engine has sent them).
      resize(w, h, tables) {
        width = w;
        height = h;
        tapTables = tables;
        if (tables && !gl.isContextLost()) makeSized();
      },
      // `count` ring lines from `first` on, at `offset` in `heap` (the
      // machine's pixels).
      uploadLines(heap, offset, first, count) {
        if (gl.isContextLost()) return;
        gl.bindTexture(gl.TEXTURE_2D, dots);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, first, WIDTH, count, gl.RGBA_INTEGER, gl.UNSIGNED_BYTE, heap, offset);
        acrossDue.push([first, first + count]);
      },
      // The picture to be drawn from the ring's turn `ringTop`, by the next
      // flush(): of the frames run in one animation frame only the last is
      // drawn, with every line uploaded meanwhile.
      draw(ringTop) {
        top = ringTop;
        due = true;
      },
      // A card that has not finished the last drawing is not given another
      // (the picture shows at the card's pace, and the page does not wait on
      // it) unless `now`.
      flush(now = false) {
        if (!due || gl.isContextLost() || !tapTables) return;
        if (drawing && !now && gl.getSyncParameter(drawing, gl.SYNC_STATUS) !== gl.SIGNALED) return;
        if (drawing) gl.deleteSync(drawing);
        due = false;
        scaleAcross();
        scaleDown();
        drawing = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
        gl.flush();
      },
      // What the canvas shows, RGBA, top row first.
      pixels() {
        this.flush(true);
        scaleDown();
        const data = new Uint8ClampedArray(width * height * 4);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, data);
        const rowBytes = width * 4, row = new Uint8ClampedArray(rowBytes);
        for (let y = 0; y < height >> 1; ++y) {
          const upper = y * rowBytes, lower = (height - 1 - y) * rowBytes;
          row.set(data.subarray(upper, upper + rowBytes));
          data.copyWithin(upper, lower, lower + rowBytes);
          data.set(row, lower);
        }
        return { width, height, data };
      },
    };
  }

  // The processor's drawing: the engine's scaled rows put into a 2D canvas.
  function processor(canvas) {
    const context = canvas.getContext('2d', { alpha: false });
    let image = null;
    return {
      kind: '2d',
      resize() { image = null; },
      flush() {},
      showRows(heap, pixels, width, height, first, end) {
        if (!image || image.data.buffer !== heap.buffer || image.data.byteOffset !== pixels || image.width !== width) {
          image = new ImageData(new Uint8ClampedArray(heap.buffer, pixels, width * height * 4), width, height);
        }
        context.putImageData(image, 0, 0, 0, first, width, end - first);
      },
      pixels() {
        const { width, height } = canvas;
        return { width, height, data: context.getImageData(0, 0, width, height).data };
      },
    };
  }

  return { graphicsCard, processor };
})();
