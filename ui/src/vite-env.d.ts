/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Built-in default service address (https origin, no trailing slash). */
  readonly VITE_VELUNOR_DEFAULT_BASE?: string;
  /** The product's web site. */
  readonly VITE_VELUNOR_WEBSITE?: string;
}

/** The program's version, from the shell's CMake project. */
declare const __VELUNOR_VERSION__: string;

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
