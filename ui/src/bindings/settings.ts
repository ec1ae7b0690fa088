// Build settings, read from the environment when the page is built (see the README of ui/).

/** The built-in default service address, pre-filled on the sign-in screen; the shell's default. */
export const DEFAULT_BASE: string = import.meta.env.VITE_VELUNOR_DEFAULT_BASE || "https://api.velunor.com.br";

/** The product's web site, opened for the first-access notice. */
export const WEBSITE_URL: string = import.meta.env.VITE_VELUNOR_WEBSITE || "https://velunor.com.br";

/** The program's version, handed over by the build. */
export const APP_VERSION: string = __VELUNOR_VERSION__;
