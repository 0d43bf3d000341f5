// Configuration schema and value rules: what a setting is, how it is shown and when it is valid.
export * from './catalogue';
export * from './units';
export * from './validation';
