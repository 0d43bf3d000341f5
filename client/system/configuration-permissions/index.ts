export * from './domainAccess';
